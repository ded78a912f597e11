#pragma once
// The command that runs a spreadsheet macro on the "System" topic.

#include <string>
#include <string_view>

namespace orvo {

// [RUN("name")] for the macro name as given (the caller trims it).
inline std::string macroCommand(std::string_view macroName) {
    return "[RUN(\"" + std::string(macroName) + "\")]";
}

}  // namespace orvo
