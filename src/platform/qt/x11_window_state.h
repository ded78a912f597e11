#pragma once
// Window-manager states of a top-level window on X11 (the _NET_WM_STATE list of the
// freedesktop window-manager hints) for the states that Qt has no property for. On other
// platforms (offscreen, Wayland) nothing happens.

class QWidget;

namespace orvo::platform::qt {

// Whether the native window is already on the screen (the window manager then owns its
// state) or is about to be mapped (the state is written into the window's property,
// which Qt keeps and the window manager reads when it takes the window on).
enum class Mapping { AboutToMap, Mapped };

// Adds or removes one state, such as "_NET_WM_STATE_SKIP_TASKBAR".
void setWindowManagerState(QWidget& window, const char* state, bool on, Mapping mapping);

}  // namespace orvo::platform::qt
