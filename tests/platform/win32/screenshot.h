#pragma once
// Screenshots of a window as the screen shows it, frame and controls, as BMP files.

#include <windows.h>

#include <string>

namespace orvo::test {

// False when the picture cannot be taken or written.
bool saveScreenshot(HWND window, const std::string& path);

}  // namespace orvo::test
