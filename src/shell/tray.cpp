#include "shell/tray.h"

#include "core/text.h"

namespace orvo::shell {

Tray::Tray(F_MAIN& form, const platform::Platform& platform, const platform::TrayRecord& record)
    : form_(form), platform_(platform), record_(record) {
    form_.pichook.onMouseMove.connect([this](int, int, float x, float) { notification(x); });
    form_.TIM_REFRESH_TRAYICON.onTimer.connect([this] { refreshIcon(); });
    form_.B_MIN.onClick.connect([this] { minimise(); });
    form_.Command2.onClick.connect([this] { minimise(); });
    platform_.ddeSource.onShowWindow.connect([this] { showWindow(); });
}

// The icon's record sends every mouse event as a mouse move over pichook whose X, in
// pixels, is the message number. A notification that arrives while another one is being
// handled (a modal wait lets events run) is dropped, so TRAY_CLICK never runs inside itself.
void Tray::notification(float x) {
    const auto message = roundHalfEven(x / platform_.window.twipsPerPixelX());
    if (busy_) return;
    busy_ = true;
    if (message == kLeftButtonDown || message == kLeftButtonDoubleClick) TRAY_CLICK();
    if (message == kRightButtonDown) onRecordsAsked.emit();
    busy_ = false;
}

// Every step ignores its own failure and the next one runs.
void Tray::TRAY_CLICK() {
    if (!platform_.window.isVisible()) {
        platform_.window.show();
        platform_.window.setFocus(form_.INP_PASS);
        platform_.shell.setWindowTopmost();
        platform_.window.setWindowState(platform::WindowState::Normal);
        platform_.window.setShowInTaskList(false);
    } else {
        HIDE_TO_TRAY();
        platform_.window.setShowInTaskList(true);
    }
}

// Another copy, started without a name by a user who sees no window, asks for this one.
// A hidden window comes up as a press on the icon brings it; a shown one comes to the front.
void Tray::showWindow() {
    if (busy_) return;
    busy_ = true;
    if (!platform_.window.isVisible()) {
        TRAY_CLICK();
    } else {
        platform_.window.setWindowState(platform::WindowState::Normal);
        platform_.shell.setWindowTopmost();
    }
    busy_ = false;
}

void Tray::HIDE_TO_TRAY() {
    platform_.window.hide();
    platform_.window.setWindowState(platform::WindowState::Minimised);
}

// While the icon is present the shell refuses the add; an icon the shell lost comes back.
void Tray::refreshIcon() {
    platform_.shell.notifyIconAdd(record_);
}

// B_MIN and Command2: hide, keeping the window state and the task list as they are, then
// empty the password field, whose change handling closes and saves the settings.
void Tray::minimise() {
    platform_.window.hide();
    form_.INP_PASS.setText("");
}

}  // namespace orvo::shell
