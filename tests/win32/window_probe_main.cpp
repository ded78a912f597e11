// orvo-window-probe: plays the notification area for the end-to-end test. Finds the
// program's window by its caption, sends the icon's left-button message to the hidden
// picture pichook, as the shell does, and prints the window's state once it has changed:
// "visible=1 topmost=1 tasklist=0". A window that came up is saved as a screenshot when a
// file is named. Exits 1 when the window is not found or does not change within a few
// seconds.
//
//   orvo-window-probe CAPTION [SCREENSHOT.bmp]

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "screenshot.h"

namespace {

std::string classOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The notification window: the hidden picture among the window's own children.
HWND hiddenPicture(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // The style, not IsWindowVisible: every child of a hidden window counts as hidden.
        const bool hidden = (GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE) == 0;
        if (classOf(child) == "OrvoPicture" && hidden) return child;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: orvo-window-probe CAPTION [SCREENSHOT.bmp]\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA("OrvoMainWindow", argv[1]);
    const HWND pichook = window != nullptr ? hiddenPicture(window) : nullptr;
    if (pichook == nullptr) return 1;
    const bool wasVisible = IsWindowVisible(window) != FALSE;
    PostMessageA(pichook, WM_MOUSEMOVE, MK_LBUTTON, WM_LBUTTONDOWN);
    for (int tries = 0; tries < 100 && (IsWindowVisible(window) != FALSE) == wasVisible; ++tries)
        Sleep(50);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_EXSTYLE);
    if (argc == 3 && IsWindowVisible(window)) {
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        orvo::test::saveScreenshot(window, argv[2]);
    }
    std::printf("visible=%d topmost=%d tasklist=%d\n", IsWindowVisible(window) ? 1 : 0,
                (style & WS_EX_TOPMOST) ? 1 : 0, (style & WS_EX_APPWINDOW) ? 1 : 0);
    return (IsWindowVisible(window) != FALSE) != wasVisible ? 0 : 1;
}
