#pragma once
// The command that runs a spreadsheet macro on the "System" topic.

#include <string>
#include <string_view>

namespace orvo {

// [RUN("name")] for the macro name as given (the caller trims it).
inline std::string macroCommand(std::string_view macroName) {
    return "[RUN(\"" + std::string(macroName) + "\")]";
}

// True for a command that runs one macro and nothing else: [RUN("name")] with a name of
// no quotes, brackets or control bytes.
inline bool isPlainMacroCommand(std::string_view command) {
    constexpr std::string_view kOpen = "[RUN(\"", kClose = "\")]";
    if (command.size() <= kOpen.size() + kClose.size() || !command.starts_with(kOpen) ||
        !command.ends_with(kClose))
        return false;
    const std::string_view name =
        command.substr(kOpen.size(), command.size() - kOpen.size() - kClose.size());
    for (const char c : name) {
        if (c == '"' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

}  // namespace orvo
