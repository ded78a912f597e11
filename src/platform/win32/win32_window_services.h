#pragma once
// The window services on the native window of F_MAIN.

#include <string>

#include "platform/win32/main_window.h"
#include "platform/window_services.h"

namespace orvo::platform::win32 {

// A Windows file-dialog filter as the program writes it ("Description|pattern|...") in the
// form GetOpenFileNameA takes: the parts separated by NUL, the list closed by two.
std::string openFileFilter(const std::string& filter);

class Win32WindowServices final : public WindowServices {
  public:
    // `title` heads the message boxes that have no title of their own.
    Win32WindowServices(MainWindow& view, std::string title);

    bool show() override;
    bool hide() override;
    bool isVisible() const override;
    // A hidden window keeps the state it is given and takes it when shown again.
    bool setWindowState(WindowState state) override;
    WindowState windowState() const override;
    // The window leaves the task list by dropping WS_EX_APPWINDOW: it is owned by a hidden
    // window, so only that style puts it there.
    bool setShowInTaskList(bool shown) override;
    bool showsInTaskList() const override;
    bool setFocus(Control& control) override;

    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageButtons buttons, MessageIcon icon) override;
    void showNotice(const std::string& text, const std::string& title, MessageIcon icon,
                    std::function<void()> closed) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    std::string openFileDialog(const std::string& filter,
                               const std::string& initialFolder) override;
    WaitingListChoice waitingListDialog(const std::vector<WaitingListRow>& rows,
                                        bool setAsideAllowed,
                                        const HistoryView& history = {}) override;

    void doEvents() override;
    double twipsPerPixelX() const override { return view_.twipsPerPixelX(); }
    void setMousePointer(MousePointer pointer) override;

  private:
    HWND window() const { return view_.handle(); }
    // The window that dialogs belong to: the program's window while it is in sight.
    HWND dialogOwner() const;
    const std::string& titleOr(const std::string& title) const {
        return title.empty() ? title_ : title;
    }

    MainWindow& view_;
    std::string title_;
    WindowState hiddenState_ = WindowState::Normal;
};

}  // namespace orvo::platform::win32
