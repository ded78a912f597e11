/*
 * Carries the main window's Windows side: showing, hiding and minimising it, its task bar entry,
 * focus, the mouse pointer, and the message, input, waiting-list and file dialogs. While the
 * window is hidden, the state it should have is kept in hiddenState_ and applied when show makes
 * it visible again. Dialogs are owned by the window only while it is visible. show, hide,
 * setWindowState and setShowInTaskList always return true; setFocus fails when the control has no
 * window or that window is hidden or disabled.
 */
#include "platform/win32/win32_window_services.h"

#include <commdlg.h>

#include "platform/win32/dialogs.h"
#include "platform/win32/message_loop.h"

namespace orvo::platform::win32 {

// "Text|*.txt|All|*.*" becomes "Text", "*.txt", "All" and "*.*" each ended by a NUL, then a
// further NUL to end the list, as the dialog requires.
std::string openFileFilter(const std::string& filter) {
    std::string native = filter;
    for (char& c : native) {
        if (c == '|') c = '\0';
    }
    native.push_back('\0');
    native.push_back('\0');
    return native;
}

Win32WindowServices::Win32WindowServices(MainWindow& view, std::string title)
    : view_(view), title_(std::move(title)) {}

bool Win32WindowServices::show() {
    if (isVisible()) return true;
    // A window hidden while minimised comes back minimised and does not take activation; any other
    // kept state shows it normally.
    ShowWindow(window(), hiddenState_ == WindowState::Minimised ? SW_SHOWMINNOACTIVE : SW_SHOW);
    return true;
}

bool Win32WindowServices::hide() {
    if (!isVisible()) return true;
    // The state is read before hiding, because once hidden windowState only reports hiddenState_.
    hiddenState_ = windowState();
    ShowWindow(window(), SW_HIDE);
    view_.forgetFocus();
    return true;
}

bool Win32WindowServices::isVisible() const {
    return IsWindowVisible(window()) != FALSE;
}

bool Win32WindowServices::setWindowState(WindowState state) {
    if (!isVisible()) {
        // A hidden window is not changed now; show applies the kept state.
        hiddenState_ = state;
        return true;
    }
    if (state != windowState())
        ShowWindow(window(), state == WindowState::Minimised ? SW_MINIMIZE : SW_RESTORE);
    return true;
}

WindowState Win32WindowServices::windowState() const {
    if (!isVisible()) return hiddenState_;
    return IsIconic(window()) ? WindowState::Minimised : WindowState::Normal;
}

bool Win32WindowServices::setShowInTaskList(bool shown) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window(), GWL_EXSTYLE));
    const DWORD wanted =
        shown ? style | WS_EX_APPWINDOW : style & ~static_cast<DWORD>(WS_EX_APPWINDOW);
    if (wanted == style) return true;
    // The task bar reads the style when the window appears: a shown window appears anew.
    const bool visible = isVisible();
    // Whether the window was in front is noted before it is hidden, so only that case shows it
    // active again; otherwise SW_SHOWNA keeps activation where it is.
    const bool active = GetForegroundWindow() == window();
    if (visible) ShowWindow(window(), SW_HIDE);
    SetWindowLongPtrA(window(), GWL_EXSTYLE, static_cast<LONG_PTR>(wanted));
    if (visible) ShowWindow(window(), active ? SW_SHOW : SW_SHOWNA);
    return true;
}

bool Win32WindowServices::showsInTaskList() const {
    return (GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0;
}

// As on Windows, the focus brings the window it belongs to to the front.
bool Win32WindowServices::setFocus(Control& control) {
    const HWND target = view_.handleOf(control);
    // The control's own window must be shown and enabled, or SetFocus could not take it.
    if (target == nullptr || !IsWindowVisible(target) || !IsWindowEnabled(target)) return false;
    SetForegroundWindow(window());
    SetFocus(target);
    return true;
}

HWND Win32WindowServices::dialogOwner() const {
    // With no owner while the main window is hidden, the dialog appears on its own and is not tied
    // to an invisible window.
    return isVisible() ? window() : nullptr;
}

MessageResult Win32WindowServices::messageBox(const std::string& text, const std::string& title,
                                              MessageButtons buttons, MessageIcon icon) {
    UINT style =
        MB_SETFOREGROUND | (buttons == MessageButtons::YesNo ? MB_YESNO | MB_DEFBUTTON1 : MB_OK);
    if (icon == MessageIcon::Critical) style |= MB_ICONERROR;
    const int answer = MessageBoxA(dialogOwner(), text.c_str(), titleOr(title).c_str(), style);
    // With OK alone the answer is always Ok. With Yes and No, anything but IDYES counts as No,
    // including a box that could not be shown.
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    return answer == IDYES ? MessageResult::Yes : MessageResult::No;
}

void Win32WindowServices::showNotice(const std::string& text, const std::string& title,
                                     MessageIcon icon, std::function<void()> closed) {
    win32::showNotice(text, titleOr(title), icon == MessageIcon::Critical, std::move(closed));
}

std::optional<std::string> Win32WindowServices::inputBox(const std::string& prompt,
                                                         const std::string& title,
                                                         const std::string& defaultText) {
    return win32::inputBox(dialogOwner(), prompt, titleOr(title), defaultText);
}

WaitingListChoice Win32WindowServices::waitingListDialog(const std::vector<WaitingListRow>& rows,
                                                         bool setAsideAllowed,
                                                         const HistoryView& history) {
    return win32::waitingListDialog(dialogOwner(), rows, setAsideAllowed, history);
}

std::string Win32WindowServices::openFileDialog(const std::string& filter,
                                                const std::string& initialFolder) {
    const std::string filters = openFileFilter(filter);
    // The buffer holds 32768 characters, filled with NULs so that the dialog starts with no file
    // name.
    std::string chosen(32768, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = dialogOwner();
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    // An empty folder passes null, and the dialog picks its own starting folder.
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancel and failure both give an empty string.
    if (!GetOpenFileNameA(&dialog)) return {};
    chosen.resize(chosen.find('\0'));
    return chosen;
}

void Win32WindowServices::doEvents() {
    runPending();
}

void Win32WindowServices::setMousePointer(MousePointer pointer) {
    view_.setHourglass(pointer == MousePointer::Hourglass);
}

}  // namespace orvo::platform::win32
