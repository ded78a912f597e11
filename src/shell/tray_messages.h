#pragma once
// The notification icon's mouse messages, numbered as on Windows. The platform's tray
// reports a click as one of them, carried as the X of a MouseMove of pichook; the tray
// behaviour reads them back from there.

namespace orvo::shell {

inline constexpr int kLeftButtonDown = 513;         // WM_LBUTTONDOWN
inline constexpr int kLeftButtonDoubleClick = 515;  // WM_LBUTTONDBLCLK
inline constexpr int kRightButtonDown = 516;        // WM_RBUTTONDOWN
inline constexpr int kMiddleButtonDown = 519;       // WM_MBUTTONDOWN

}  // namespace orvo::shell
