#pragma once
// The window services on the Qt window of F_MAIN. The task list is the desktop's task
// bar; on X11 the window leaves it through the window manager's "skip taskbar" state,
// and stays an ordinary window that takes the focus as any other.

#include <QString>
#include <functional>
#include <string>

#include "platform/qt/main_window_view.h"
#include "platform/window_services.h"

namespace orvo::platform::qt {

// Maps the Windows paths the program works with to the local file system and back.
// Each function left empty passes the path through unchanged.
struct PathMapping {
    std::function<std::string(const std::string& windowsPath)> toLocal;
    std::function<std::string(const std::string& localPath)> toWindows;
};

// A Windows file-dialog filter ("Description|pattern|..." with patterns separated by ";")
// in Qt's form ("Description (pattern ...);;...").
QString qtFileFilter(const std::string& windowsFilter);

class QtWindowServices : public WindowServices {
  public:
    explicit QtWindowServices(MainWindowView& view, PathMapping paths = {});
    ~QtWindowServices() override;

    bool show() override;
    bool hide() override;
    bool isVisible() const override;
    bool setWindowState(WindowState state) override;
    WindowState windowState() const override;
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
    double twipsPerPixelX() const override;
    void setMousePointer(MousePointer pointer) override;

  private:
    MainWindowView& view_;
    PathMapping paths_;
    bool hourglass_ = false;
    WindowState hiddenState_ = WindowState::Normal;  // the state of the hidden window
};

}  // namespace orvo::platform::qt
