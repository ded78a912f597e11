#include "platform/win32/win32_timers.h"

#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {

// Timer identifiers are the controls' indexes plus one: SetTimer takes no 0.
Win32Timers::Win32Timers(F_MAIN& form) : timers_(form.timers()) {
    window_ = createMessageWindow("OrvoTimers", &Win32Timers::windowProc, this);
    for (std::size_t index = 0; index < timers_.size(); ++index) {
        timers_[index]->changed.connect([this, index](Property property) {
            if (property == Property::Enabled) follow(index);
        });
    }
}

Win32Timers::~Win32Timers() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void Win32Timers::start() {
    started_ = true;
    for (std::size_t index = 0; index < timers_.size(); ++index) follow(index);
}

// SetTimer on a running timer starts its interval again; KillTimer on a stopped one does
// nothing.
void Win32Timers::follow(std::size_t index) {
    if (window_ == nullptr) return;
    const Timer& timer = *timers_[index];
    if (started_ && timer.enabled()) {
        SetTimer(window_, index + 1, static_cast<UINT>(timer.intervalMs), nullptr);
    } else {
        KillTimer(window_, index + 1);
    }
}

LRESULT CALLBACK Win32Timers::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = messageWindowOwner<Win32Timers>(window);
    if (self != nullptr && message == WM_TIMER && wParam >= 1 && wParam <= self->timers_.size()) {
        Timer* timer = self->timers_[wParam - 1];
        // A WM_TIMER posted before KillTimer may still come.
        if (timer->enabled()) timer->tick();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::platform::win32
