#pragma once
// The window thread's message loop, with the keyboard handling of dialogs: Tab between
// the fields, Enter and Escape in the dialogs.

#include <windows.h>

namespace orvo::platform::win32 {

void dispatch(MSG& message);
// Runs the messages waiting now, once (DoEvents). A WM_QUIT among them stays for the loop.
void runPending();
// Runs messages until WM_QUIT; returns its exit code.
int runLoop();

}  // namespace orvo::platform::win32
