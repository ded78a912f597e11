#pragma once
// What DDE clients and servers share on the D-Bus session bus: the object, interface
// and error names, the 8-bit text mapping and the session bus itself.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::platform::linux::dde_bus {

// The names as plain text, for the client, which speaks to the bus without Qt.
namespace text {
inline constexpr char kObjectPath[] = "/org/orvo/dde";
inline constexpr char kInterface[] = "org.orvo.dde.Server";
inline constexpr char kNoConversation[] = "org.orvo.dde.Error.NoConversation";
inline constexpr char kNotProcessed[] = "org.orvo.dde.Error.NotProcessed";
// The server cannot take the call now; the caller may try again later.
inline constexpr char kBusy[] = "org.orvo.dde.Error.Busy";
}  // namespace text

inline const QString kObjectPath = QLatin1String(text::kObjectPath);
inline const QString kInterface = QLatin1String(text::kInterface);
inline const QString kNoConversation = QLatin1String(text::kNoConversation);
inline const QString kNotProcessed = QLatin1String(text::kNotProcessed);
inline const QString kBusy = QLatin1String(text::kBusy);
// What the object of a DDE server says of itself when it is asked (Introspect).
inline const QString kServerIntrospection = QStringLiteral(
    "<interface name=\"org.orvo.dde.Server\">"
    "<method name=\"Initiate\"><arg name=\"topic\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"Poke\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"item\" type=\"s\" direction=\"in\"/><arg name=\"data\" type=\"ay\" "
    "direction=\"in\"/></method>"
    "<method name=\"Execute\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"command\" type=\"ay\" direction=\"in\"/></method>"
    "</interface>");
// The plug-in's own object beside the DDE server: another copy's request to show the window.
inline const QString kPluginPath = QStringLiteral("/org/orvo/dde/plugin");
inline const QString kPluginInterface = QStringLiteral("org.orvo.dde.Plugin");

// Topic and item texts travel as strings: each byte is the code point U+0000 to U+00FF.
// The bytes of a bus string; nullopt when it holds a code point beyond U+00FF, which no
// 8-bit text can hold.
std::optional<std::string> fromBusText(const QString& text);
// An 8-bit text as the UTF-8 of a bus string, as sd-bus takes it.
std::string toBusUtf8(std::string_view bytes);

inline std::string fromBusBytes(const QByteArray& bytes) {
    return bytes.toStdString();
}
// A command string ends at its first NUL, as on DDE's own text format; gdbus's b'...'
// notation, for one, sends a NUL behind the text.
inline std::string commandFromBusBytes(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf('\0');
    return fromBusBytes(end < 0 ? bytes : bytes.left(end));
}

// The user's session bus. When there is none, standard error says so once per process
// and the connection returned is not connected.
QDBusConnection sessionBus();

// True when `bus` is connected; otherwise the missing bus is reported (once per process).
bool usable(const QDBusConnection& bus);

// Says on standard error, once per process, that there is no session bus.
void reportMissingBus();

// True when the program that sent `message` runs as this program's user (asks the bus).
// A session bus may admit other users' programs; calls that act for the user check this.
bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection);
// The answer to a caller of another user: org.freedesktop.DBus.Error.AccessDenied.
QDBusMessage accessDenied(const QDBusMessage& call);

// A connection of its own to the user's session bus that comes back after the bus
// restarts: when the bus goes away, `onChange` runs at once (bus() is not connected: let go
// of every copy of the old connection, whose socket Qt would otherwise keep watching), and
// the bus is tried again at growing intervals of up to a second; `onChange` runs again
// with each new connection. Without a bus at the start, it is tried in the same way.
class SessionBusLink {
  public:
    static constexpr std::chrono::milliseconds kFirstRetryDelay{100};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{1000};

    explicit SessionBusLink(std::function<void()> onChange);
    ~SessionBusLink();
    SessionBusLink(const SessionBusLink&) = delete;
    SessionBusLink& operator=(const SessionBusLink&) = delete;

    // The connection now; not connected while the bus is away.
    QDBusConnection bus() const { return QDBusConnection(name_); }

  private:
    bool connect();
    void lose();

    QString name_;
    std::function<void()> onChange_;
    QTimer lost_;   // started by the connection's own Disconnected signal
    QTimer retry_;  // the next try at a bus that is away
    std::chrono::milliseconds delay_ = kFirstRetryDelay;
};

}  // namespace orvo::platform::linux::dde_bus
