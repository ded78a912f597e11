/*
 * Makes hidden message-only windows whose procedure finds its owning object in the window's user
 * data.
 */
#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {

HWND createMessageWindow(const char* className, WNDPROC procedure, void* owner) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);  // fails harmlessly once the class exists
    HWND window = CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr)
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

}  // namespace orvo::platform::win32
