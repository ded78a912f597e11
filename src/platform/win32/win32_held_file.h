#pragma once
// A held file on Windows: the hold is a lock file beside it (`<name>.lock`) opened without
// sharing, which Windows closes when the process ends, however it ends.

#include <memory>
#include <string>

#include "platform/files.h"

namespace orvo::platform::win32 {

// nullptr when another process holds the file or it cannot be opened.
std::unique_ptr<HeldFile> holdWin32File(const std::string& path);

}  // namespace orvo::platform::win32
