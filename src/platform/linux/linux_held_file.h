#pragma once
// A held file on Linux: the hold is an exclusive flock on a lock file beside it
// (`<name>.lock`), which atomic replacement of the file itself leaves in place.

#include <filesystem>
#include <memory>

#include "platform/files.h"

namespace orvo::platform::linux {

// nullptr when another process holds the file or it cannot be opened.
std::unique_ptr<HeldFile> holdLinuxFile(const std::filesystem::path& path);

}  // namespace orvo::platform::linux
