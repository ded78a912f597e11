/*
 * Pumps the window thread's messages: dispatch offers each one to the dialog keyboard handling of
 * its top-level window first, runPending drains the queue once, and runLoop blocks until the quit
 * message.
 */
#include "platform/win32/message_loop.h"

namespace orvo::platform::win32 {

void dispatch(MSG& message) {
    const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsDialogMessageA(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void runPending() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Posted again so that runLoop still receives the quit later.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message);
    }
}

int runLoop() {
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) dispatch(message);
    return static_cast<int>(message.wParam);
}

}  // namespace orvo::platform::win32
