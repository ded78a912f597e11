#pragma once
// The notification-area icon and the window's visibility: the icon's left button toggles
// the window, its right button asks for the records window (waiting, delivered and set
// aside: reachable also when nothing waits and the waiting count is hidden), the minimise
// buttons hide the window, and a timer adds the icon anew.

#include "core/f_main.h"
#include "core/signal.h"
#include "platform/platform.h"
#include "shell/tray_messages.h"

namespace orvo::shell {

class Tray {
  public:
    // `record` is the icon record that start-up fills; it must outlive the tray.
    Tray(F_MAIN& form, const platform::Platform& platform, const platform::TrayRecord& record);

    // Shows the hidden window in front, or hides the shown one back to the icon.
    void TRAY_CLICK();
    // Shows the window in front, whether it is hidden or not.
    void showWindow();

    // The icon's right button.
    Signal<> onRecordsAsked;

  private:
    void notification(float x);
    void HIDE_TO_TRAY();
    void refreshIcon();
    void minimise();

    F_MAIN& form_;
    platform::Platform platform_;
    const platform::TrayRecord& record_;
    bool busy_ = false;  // a notification is being handled
};

}  // namespace orvo::shell
