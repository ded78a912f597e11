#pragma once
// The desktop shell through Qt: the notification-area icon (QSystemTrayIcon), the "open"
// action (QDesktopServices) and the window kept above the others.

#include <QIcon>
#include <QSystemTrayIcon>
#include <QUrl>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/f_main.h"
#include "platform/shell.h"
#include "platform/window_services.h"

class QWidget;

namespace orvo::platform::qt {

// What the "open" action opens for a target: a mail link with its address, subject and
// body percent-encoded; a web or other URL; a file, whose Windows path `toLocalPath`
// maps (an empty function keeps it). An invalid QUrl for a target that is malformed.
QUrl shellUrl(std::string_view target,
              const std::function<std::string(const std::string&)>& toLocalPath);

class QtShell : public Shell {
  public:
    // The icon's mouse messages reach `form.pichook` as the notification area sends them
    // on Windows: a mouse move whose X, in twips, is the message number.
    QtShell(F_MAIN& form, QWidget& window, const WindowServices& services,
            std::function<std::string(const std::string&)> toLocalPath = {});

    static bool trayAvailable();
    QSystemTrayIcon& trayIcon() { return tray_; }
    // The program's picture with each set of marks painted over it.
    const QIcon& markedIcon(TrayMarks marks) const {
        return icons_[static_cast<std::size_t>(marks)];
    }

    TrayHandles trayHandles(TrayMarks marks) const override;
    // Adding an icon that is shown already fails, as the shell refuses it; so does adding
    // one while there is no notification area.
    bool notifyIconAdd(const TrayRecord& record) override;
    bool notifyIconDelete(const TrayRecord& record) override;
    bool notifyIconModify(const TrayRecord& record) override;
    std::optional<ShellError> open(std::string_view target) override;
    bool setWindowTopmost() override;

  private:
    // The record's icon and tip on the notification icon.
    void show(const TrayRecord& record);
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

    F_MAIN& form_;
    QWidget& window_;
    const WindowServices& services_;
    std::function<std::string(const std::string&)> toLocalPath_;
    std::array<QIcon, kTrayMarkKinds> icons_;
    QSystemTrayIcon tray_;
};

}  // namespace orvo::platform::qt
