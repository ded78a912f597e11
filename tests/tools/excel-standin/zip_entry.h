#pragma once
// Reads one member of a zip archive, such as the sheet XML inside an .xlsx file.

#include <filesystem>
#include <optional>
#include <string>

namespace orvo::testing {

// The content of `member`; nullopt when the archive or the member cannot be read.
std::optional<std::string> zipEntry(const std::filesystem::path& archive,
                                    const std::string& member);

}  // namespace orvo::testing
