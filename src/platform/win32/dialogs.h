#pragma once
// The program's own dialogs, from the resource script: the input box, the notice (a
// message box that leaves the program running while it shows) and the waiting list with the
// history beside it.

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

// The controls of the history part of the waiting list, made when the dialog opens below
// the part drawn in the resource script.
enum HistoryControl : int {
    kHistoryList = 1031,
    kHistoryFirstRow,  // the filter's four bounds, in this order
    kHistoryLastRow,
    kHistoryFrom,
    kHistoryTo,
    kHistoryFilter,
    kHistoryOlder,
    kHistoryWithMacros,
    kHistorySendAgain,
};

// The modal waiting list: the records in the window table's columns, several rows
// selectable; Set aside needs a selection and `setAsideAllowed`, else it is disabled and,
// when not allowed, its tool tip says why. With a history to find, below it the records
// delivered and set aside, a filter by rows and time (Filter looks them up again), and Send
// again with its box "with their macros", off until ticked: enabled as Set aside is, on the
// history's selection and `history.sendAgainAllowed`.
WaitingListChoice waitingListDialog(HWND owner, const std::vector<WaitingListRow>& rows,
                                    bool setAsideAllowed, const HistoryView& history = {});

}  // namespace orvo::platform::win32
