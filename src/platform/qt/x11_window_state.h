#pragma once
// Window-manager states of a top-level window on X11 (the _NET_WM_STATE list of the
// freedesktop window-manager hints) for the states that Qt has no property for. On other
// platforms (offscreen, Wayland) nothing happens.

#include <QMargins>
#include <functional>
#include <optional>

class QWidget;

namespace orvo::platform::qt {

// Whether the native window is already on the screen (the window manager then owns its
// state) or is about to be mapped (the state is written into the window's property,
// which Qt keeps and the window manager reads when it takes the window on).
enum class Mapping { AboutToMap, Mapped };

// Adds or removes one state, such as "_NET_WM_STATE_SKIP_TASKBAR".
void setWindowManagerState(QWidget& window, const char* state, bool on, Mapping mapping);

// The frame that the window manager puts around the window, title bar included
// (_NET_FRAME_EXTENTS); nothing before a window manager has taken the window on.
std::optional<QMargins> windowManagerFrame(const QWidget& window);

// Runs `changed` each time the window manager sets the window's frame anew. The watch
// lasts as long as the window.
void watchWindowManagerFrame(QWidget& window, std::function<void()> changed);

}  // namespace orvo::platform::qt
