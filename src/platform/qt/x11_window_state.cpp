/*
 * Works with the X11 window manager over Qt's xcb connection: reads a window's _NET_FRAME_EXTENTS
 * as margins, watches that property through a native event filter, and sets or clears one
 * _NET_WM_STATE atom. A mapped window asks the manager with a client message to the root window;
 * an unmapped one has its property rewritten for the manager to read when it maps. Each entry
 * point first fetches the connection and, without one, does nothing or returns no frame, as builds
 * without xcb always do.
 */
#include "platform/qt/x11_window_state.h"

#include <QtGui/qguiapplication_platform.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace orvo::platform::qt {

#if QT_CONFIG(xcb)
namespace {

// xcb replies are allocated with malloc and must be released with free; the deleter does that on
// every return path.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// _NET_WM_STATE client message actions.
constexpr std::uint32_t kRemove = 0;
constexpr std::uint32_t kAdd = 1;
// The request comes from an ordinary application.
constexpr std::uint32_t kSourceApplication = 1;

// Blocks for the server's reply; with only_if_exists 0 the atom is created if needed, and a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The geometry reply names the root of the window's screen, where messages to the window manager
// are sent.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    const ReplyPtr<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

// A mapped window asks the window manager, which then updates the property itself.
void askWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                      xcb_atom_t state, bool on) {
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE) return;
    // Zero-initialised, so data32[2], the second state, and data32[4] stay 0, meaning none.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 sends the data as five 32-bit values.
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = on ? kAdd : kRemove;
    event.data.data32[1] = state;
    event.data.data32[3] = kSourceApplication;
    // The window manager selects substructure redirect on the root, so this mask is what delivers
    // the message to it.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// A window about to be mapped carries its states in the property; the others stay.
void writeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                   xcb_atom_t state, bool on) {
    // The property length is counted in 32-bit units, so this reads up to 64 atoms.
    constexpr std::uint32_t kMostStates = 64;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, kMostStates),
        nullptr));
    std::vector<xcb_atom_t> states;
    // A missing property, or one of another type or format, starts from an empty list.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, four per atom.
        states.assign(first, first + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Erasing first keeps the state at most once: [A, S, B] becomes [A, B, S] when on and [A, B]
    // when off.
    std::erase(states, state);
    if (on) states.push_back(state);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

xcb_connection_t* x11Connection() {
    // The offscreen platform answers as an X11 application too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X window of a top-level widget that has one now.
xcb_window_t nativeWindow(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return native ? static_cast<xcb_window_t>(native->winId()) : xcb_window_t{XCB_WINDOW_NONE};
}

// Hears the window manager set a window's frame: a change of its _NET_FRAME_EXTENTS.
class FrameWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    // Parented to the window, so it is deleted with it and the destructor then removes the
    // application-wide filter.
    FrameWatch(QWidget& window, xcb_atom_t extents, std::function<void()> changed)
        : QObject(&window), window_(window), extents_(extents), changed_(std::move(changed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit only marks events delivered by SendEvent, so it is masked off before
        // comparing the type.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        // The window's current X window is looked up on each event, since Qt may replace it.
        // Returning false leaves the event to Qt.
        if (property->atom == extents_ && property->window == nativeWindow(window_)) changed_();
        return false;
    }

  private:
    QWidget& window_;
    xcb_atom_t extents_;
    std::function<void()> changed_;
};

}  // namespace

std::optional<QMargins> windowManagerFrame(const QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t id = nativeWindow(window);
    // No frame without a connection or before the widget has a native window.
    if (!connection || id == XCB_WINDOW_NONE) return std::nullopt;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, atom(connection, "_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Exactly four 32-bit values, 16 bytes, are accepted; anything else means no known frame.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    // Left, right, top, bottom.
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, hence indexes 0, 2, 1, 3: extents 2, 2, 24, 2
    // become QMargins(2, 24, 2, 2).
    return QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                    static_cast<int>(sides[1]), static_cast<int>(sides[3]));
}

void watchWindowManagerFrame(QWidget& window, std::function<void()> changed) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    // Owned by the window through its QObject parent; each call adds another watch.
    new FrameWatch(window, atom(connection, "_NET_FRAME_EXTENTS"), std::move(changed));
}

void setWindowManagerState(QWidget& window, const char* state, bool on, Mapping mapping) {
    xcb_connection_t* connection = x11Connection();
    // Only top-level widgets carry window manager states.
    if (!connection || !window.isWindow()) return;
    window.winId();  // makes sure the native window exists
    QWindow* native = window.windowHandle();
    if (!native) return;
    // Qt may re-create the X window on a later show (after a change of the stays-on-top
    // hint, for one) without telling the widget: its QWindow knows the current one.
    const auto id = static_cast<xcb_window_t>(native->winId());
    const xcb_atom_t netWmState = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted = atom(connection, state);
    // A name the server cannot intern leaves the window unchanged.
    if (netWmState == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return;
    if (mapping == Mapping::Mapped) {
        askWindowManager(connection, id, netWmState, wanted, on);
    } else {
        writeProperty(connection, id, netWmState, wanted, on);
    }
    // Without the flush the requests could wait in xcb's buffer.
    xcb_flush(connection);
}
#else
// Without xcb, states are ignored, no frame is known and nothing is watched.
void setWindowManagerState(QWidget&, const char*, bool, Mapping) {}
std::optional<QMargins> windowManagerFrame(const QWidget&) {
    return std::nullopt;
}
void watchWindowManagerFrame(QWidget&, std::function<void()>) {}
#endif

}  // namespace orvo::platform::qt
