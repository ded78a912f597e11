#include "platform/win32/win32_timers.h"

#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {

Win32Timers::Win32Timers(F_MAIN& form) : timers_(form.timers()) {
    window_ = createMessageWindow("OrvoTimers", &Win32Timers::windowProc, this);
}

Win32Timers::~Win32Timers() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void Win32Timers::start() {
    for (std::size_t index = 0; index < timers_.size(); ++index) {
        SetTimer(window_, index + 1, static_cast<UINT>(timers_[index]->intervalMs), nullptr);
    }
}

LRESULT CALLBACK Win32Timers::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = messageWindowOwner<Win32Timers>(window);
    if (self != nullptr && message == WM_TIMER && wParam >= 1 && wParam <= self->timers_.size()) {
        Timer* timer = self->timers_[wParam - 1];
        if (timer->enabled()) timer->tick();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::platform::win32
