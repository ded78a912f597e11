#pragma once
// The program's own dialogs, from the resource script: the input box, the notice (a
// message box that leaves the program running while it shows) and the waiting list.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_services.h"

namespace orvo::platform::win32 {

// A modal input box; nullopt when the user cancels.
std::optional<std::string> inputBox(HWND owner, const std::string& prompt, const std::string& title,
                                    const std::string& defaultText);

// Shows the notice and returns at once; `closed` runs when the user closes it. The notice
// takes the size of its text.
HWND showNotice(const std::string& text, const std::string& title, bool critical,
                std::function<void()> closed);

// The modal waiting list: the records in the window table's columns, several rows
// selectable; Set aside needs a selection and `setAsideAllowed`, else it is disabled and,
// when not allowed, its tool tip says why.
WaitingListChoice waitingListDialog(HWND owner, const std::vector<WaitingListRow>& rows,
                                    bool setAsideAllowed);

}  // namespace orvo::platform::win32
