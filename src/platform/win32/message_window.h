#pragma once
// Message-only windows: the hidden windows that receive timer, socket and other events
// for an object on the window thread. The object is kept in the window's user data.

#include <windows.h>

namespace orvo::platform::win32 {

// A message-only window of a class registered once under `className`; `owner` is what
// messageWindowOwner returns for it. nullptr when the window cannot be made.
HWND createMessageWindow(const char* className, WNDPROC procedure, void* owner);

template <typename Owner>
Owner* messageWindowOwner(HWND window) {
    return reinterpret_cast<Owner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace orvo::platform::win32
