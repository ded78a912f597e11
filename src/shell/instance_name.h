#pragma once
// The instance name on the command line, written "/#", name, "#". Each named copy has its
// own configuration folder, window caption and tray tip.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::shell {

struct InstanceName {
    // Empty when the command line names no instance, otherwise "_" followed by the name.
    std::string suffix;
    // Set when the command line names an instance that cannot be used: the copy must not
    // start. The text explains why, for the user.
    std::optional<std::string> error;
};

// Longest instance name, in bytes of its UTF-8 spelling. The name ends the configuration
// folder's name ("Glimmerstation.CFG_" + name, at most 255 bytes on Linux), the copy's bus
// name (at most 255 characters) and its settings paths on Windows (at most 259 characters).
inline constexpr std::size_t kMaxInstanceNameBytes = 200;

// Only the first "/#" counts; the character right after it always belongs to the name,
// which ends at the next "#". The name loses its outer spaces (tabs stay). A "/#" with no
// closing "#" is refused, and so is a name that is blank, longer than
// kMaxInstanceNameBytes, or would turn the configuration folder into another path: one
// holding \ / : * ? " < > | or a control character, or "." or "..".
InstanceName instanceNameFrom(std::string_view commandLine);

}  // namespace orvo::shell
