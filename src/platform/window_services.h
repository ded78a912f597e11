#pragma once
// Services of the window and of the desktop around it: visibility, window state, the
// task list, dialogs, pending events, the screen and the mouse pointer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvo {
class Control;
}

namespace orvo::platform {

enum class WindowState { Normal, Minimised };
enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Critical };
enum class MessageResult { Ok, Yes, No };
enum class MousePointer { Default, Hourglass };

// One record of the waiting list as the dialog shows it.
struct WaitingListRow {
    std::uint64_t number;  // the record's own, handed back when it is chosen
    std::string target, row, received, reason, text;
};
// One record of the history beside the waiting list: delivered, or set aside.
struct HistoryRow {
    std::uint64_t number;                                       // handed back when it is chosen
    std::string target, row, received, delivered, macro, text;  // delivered: empty if set aside
};
// The records the history shows: those whose row lies from `firstRow` to `lastRow` and whose
// time (delivered, or received for those set aside) lies from `from` to `to`, the times
// written "YYYY-MM-DD HH:MM:SS" or any start of that ("2026-03-04 09"); an empty bound is open.
struct HistoryFilter {
    std::string firstRow, lastRow, from, to;
};
struct HistoryRows {
    std::vector<HistoryRow> rows;  // by time, the newest matches
    std::size_t more = 0;          // older matches not shown
};
struct HistoryView {
    // Finds the records for a filter; empty for a list without history.
    std::function<HistoryRows(const HistoryFilter&)> find;
    bool sendAgainAllowed = false;  // the settings are open
};
enum class WaitingListAction { Close, TryNow, SetAside, SendAgain };
struct WaitingListChoice {
    WaitingListAction action = WaitingListAction::Close;
    std::vector<std::uint64_t> numbers;  // the rows selected, for Set aside and Send again
    bool withMacros = false;             // Send again: the records' macros run again too
};

class WindowServices {
  public:
    virtual ~WindowServices() = default;

    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool isVisible() const = 0;
    virtual bool setWindowState(WindowState state) = 0;
    virtual WindowState windowState() const = 0;
    virtual bool setShowInTaskList(bool shown) = 0;
    virtual bool showsInTaskList() const = 0;
    virtual bool setFocus(Control& control) = 0;

    // A modal message box: returns when the user closes it. Other window events may run
    // while it waits.
    virtual MessageResult messageBox(const std::string& text, const std::string& title,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // A message box that returns at once; `closed` runs when the user closes it.
    virtual void showNotice(const std::string& text, const std::string& title, MessageIcon icon,
                            std::function<void()> closed) = 0;
    // An input box; nullopt when the user cancels.
    virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) = 0;
    // The open-file dialog with a filter "Description|pattern" starting in a folder
    // (Windows path form). Returns the chosen full file name, empty when cancelled.
    virtual std::string openFileDialog(const std::string& filter,
                                       const std::string& initialFolder) = 0;
    // The modal list of the records waiting for the sheet, several rows selectable, with
    // Try now, Set aside (disabled, with a tool tip that says why, unless allowed) and Close;
    // beside it the history, filtered as the user asks, with Send again (allowed likewise)
    // and its box "with their macros", off until ticked.
    virtual WaitingListChoice waitingListDialog(const std::vector<WaitingListRow>& rows,
                                                bool setAsideAllowed,
                                                const HistoryView& history = {}) = 0;

    // Runs the window's pending events once.
    virtual void doEvents() = 0;
    virtual double twipsPerPixelX() const = 0;
    virtual void setMousePointer(MousePointer pointer) = 0;
};

}  // namespace orvo::platform
