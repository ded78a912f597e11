#pragma once
// The notification-area icon and the window's visibility: the icon's mouse messages
// toggle the window, the minimise buttons hide it, and a timer adds the icon anew.

#include "core/f_main.h"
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
