#pragma once
// Runs the window model's timers with SetTimer on a message-only window: one timer per
// Timer control, running at the control's fixed interval while the control is enabled.

#include <windows.h>

#include <vector>

#include "core/f_main.h"

namespace orvo::platform::win32 {

class Win32Timers {
  public:
    explicit Win32Timers(F_MAIN& form);
    ~Win32Timers();
    Win32Timers(const Win32Timers&) = delete;
    Win32Timers& operator=(const Win32Timers&) = delete;

    // Starts every enabled timer; from then on a timer runs exactly while its control is
    // enabled.
    void start();

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void follow(std::size_t index);

    std::vector<Timer*> timers_;
    HWND window_ = nullptr;
    bool started_ = false;
};

}  // namespace orvo::platform::win32
