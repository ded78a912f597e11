// orvo-window-close: asks the program's window, found by its caption, to close (WM_CLOSE),
// as the task list's "close" does. Exits 0 when the message was posted, 2 when the window
// is not found.
//
//   orvo-window-close CAPTION

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvo-window-close CAPTION\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    return window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 2;
}
