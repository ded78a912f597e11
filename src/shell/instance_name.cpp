/*
 * Reads the instance name from a command line and checks that it can name a copy: it finds the
 * first "/#", takes the text up to the next "#", trims its outer spaces, and refuses it when it is
 * blank, holds kUnrepresentable, would turn the configuration folder into another path, or is too
 * long. Each refusal carries a message for the user, with control characters printed as \xNN. A
 * usable name comes back as "_" followed by the name, with no error.
 */
#include "shell/instance_name.h"

#include <cstdio>

#include "core/text.h"
#include "core/windows1252.h"

namespace orvo::shell {
namespace {

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// The character loop runs first, so "." and ".." are refused only when no character already was.
bool unfitForFileName(std::string_view name) {
    for (char c : name) {
        if (isControl(c) || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return name == "." || name == "..";
}

// The name as it can be printed: control characters written as \xNN.
std::string printable(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (isControl(c)) {
            // Five bytes hold the backslash, the "x", two hex digits and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

InstanceName instanceNameFrom(std::string_view commandLine) {
    const auto open = commandLine.find("/#");
    if (open == std::string_view::npos) return {};
    // Example: in "prog /##A#", open is 5 and nameStart is 7, so the search starts at 8 and finds
    // the "#" at 9, which makes the name "#A".
    const auto nameStart = open + 2;
    // The search starts one past the name's first character, so that character is never
    // taken as the closing "#".
    const auto close = commandLine.find('#', nameStart + 1);
    if (close == std::string_view::npos) {
        return {{}, "The instance name after \"/#\" has no closing \"#\"; write it as /#name#."};
    }
    // Trimming comes after the close is found, so "/# #" gives a blank name rather than a missing
    // "#".
    const std::string name = trimSpaces(commandLine.substr(nameStart, close - nameStart));
    if (name.empty()) {
        return {{}, "The instance name between \"/#\" and \"#\" is blank; write it as /#name#."};
    }
    if (name.find(kUnrepresentable) != std::string::npos) {
        return {{},
                "The instance name \"" + printable(name) +
                    "\" holds characters (shown as \\x1A) that the program's character set, "
                    "Windows-1252 (Western European), cannot represent; use other letters."};
    }
    if (unfitForFileName(name)) {
        return {
            {},
            "The instance name \"" + printable(name) +
                "\" cannot name a configuration folder: it must not be \".\" or \"..\" nor hold "
                "\\ / : * ? \" < > | or a control character."};
    }
    // The length is measured on the UTF-8 spelling, not on the Windows-1252 bytes held in name, so
    // an accented letter counts two or three bytes here.
    if (const std::size_t bytes = utf8FromWindows1252(name).size(); bytes > kMaxInstanceNameBytes) {
        return {{},
                "The instance name is " + std::to_string(bytes) + " bytes long; at most " +
                    std::to_string(kMaxInstanceNameBytes) +
                    " fit in the names of its configuration folder and of its DDE service "
                    "(an accented letter takes two or three)."};
    }
    // Application takes the name back with substr(1), which depends on this single leading
    // underscore.
    return {"_" + name, std::nullopt};
}

}  // namespace orvo::shell
