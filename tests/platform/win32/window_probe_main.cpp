// orvo-window-probe: plays the notification area for the end-to-end test. Finds the
// program's window by its caption, sends the icon's left-button message to the hidden
// picture pichook, as the shell does, waits until the window's state is the EXPECTED one
// (for example "visible=1 topmost=1 tasklist=0") and prints the state it ends with. The
// click's steps (visibility, top-most, task list) land one after the other, so the state
// is read until all of them are done, not at the first change. A window that came up is
// saved as a screenshot when a file is named. Exits 1 when the window is not found or does
// not reach the state within ten seconds.
//
//   orvo-window-probe CAPTION EXPECTED [SCREENSHOT.bmp]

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

std::string stateOf(HWND window) {
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_EXSTYLE);
    char state[64];
    std::snprintf(state, sizeof state, "visible=%d topmost=%d tasklist=%d",
                  IsWindowVisible(window) ? 1 : 0, (style & WS_EX_TOPMOST) ? 1 : 0,
                  (style & WS_EX_APPWINDOW) ? 1 : 0);
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: orvo-window-probe CAPTION EXPECTED [SCREENSHOT.bmp]\n", stderr);
        return 2;
    }
    const std::string expected = argv[2];
    const HWND window = FindWindowA("OrvoMainWindow", argv[1]);
    const HWND pichook = window != nullptr ? hiddenPicture(window) : nullptr;
    if (pichook == nullptr) return 1;
    PostMessageA(pichook, WM_MOUSEMOVE, MK_LBUTTON, WM_LBUTTONDOWN);
    std::string state = stateOf(window);
    for (int tries = 0; tries < 200 && state != expected; ++tries) {
        Sleep(50);
        state = stateOf(window);
    }
    if (argc == 4 && IsWindowVisible(window)) {
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        orvo::test::saveScreenshot(window, argv[3]);
    }
    std::printf("%s\n", state.c_str());
    return state == expected ? 0 : 1;
}
