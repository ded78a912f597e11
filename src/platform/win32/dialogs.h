#pragma once
// The program's own dialogs, from the resource script: the input box and the notice, a
// message box that leaves the program running while it shows.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace orvo::platform::win32 {

// A modal input box; nullopt when the user cancels.
std::optional<std::string> inputBox(HWND owner, const std::string& prompt, const std::string& title,
                                    const std::string& defaultText);

// Shows the notice and returns at once; `closed` runs when the user closes it. The notice
// takes the size of its text.
HWND showNotice(const std::string& text, const std::string& title, bool critical,
                std::function<void()> closed);

}  // namespace orvo::platform::win32
