#pragma once
// What the native window's files share: the object a window was made for, painting that
// serves WM_PAINT and WM_PRINTCLIENT alike, and the window's font face.

#include <windows.h>

namespace orvo::platform::win32 {

// The system's dialog font: Microsoft Sans Serif on Windows, Tahoma under Wine.
inline constexpr const char* kFontFace = "MS Shell Dlg";

// The object a window was created for: handed over in its creation parameters at
// WM_NCCREATE and kept in the window's user data.
template <typename T>
T* windowObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Paints through BeginPaint, or into the device context that WM_PRINTCLIENT hands over.
template <typename Paint>
void paintWindow(HWND window, UINT message, WPARAM wParam, Paint paint) {
    if (message == WM_PRINTCLIENT) {
        paint(reinterpret_cast<HDC>(wParam));
        return;
    }
    PAINTSTRUCT painting{};
    const HDC dc = BeginPaint(window, &painting);
    paint(dc);
    EndPaint(window, &painting);
}

}  // namespace orvo::platform::win32
