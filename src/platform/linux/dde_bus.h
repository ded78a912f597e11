#pragma once
// What DDE clients and servers share on the D-Bus session bus: the object, interface
// and error names, the 8-bit text mapping and the session bus itself.

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::platform::dde_bus {

inline const QString kObjectPath = QStringLiteral("/org/orvo/dde");
inline const QString kInterface = QStringLiteral("org.orvo.dde.Server");
inline const QString kNoConversation = QStringLiteral("org.orvo.dde.Error.NoConversation");
inline const QString kNotProcessed = QStringLiteral("org.orvo.dde.Error.NotProcessed");
// The server cannot take the call now; the caller may try again later.
inline const QString kBusy = QStringLiteral("org.orvo.dde.Error.Busy");

// Topic and item texts travel as strings: each byte is the code point U+0000 to U+00FF.
inline QString toBusText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
// The bytes of a bus string; nullopt when it holds a code point beyond U+00FF, which no
// 8-bit text can hold.
std::optional<std::string> fromBusText(const QString& text);

inline QByteArray toBusBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string fromBusBytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The user's session bus. When there is none, standard error says so once per process
// and the connection returned is not connected.
QDBusConnection sessionBus();

// True when `bus` is connected; otherwise the missing bus is reported (once per process).
bool usable(const QDBusConnection& bus);

}  // namespace orvo::platform::dde_bus
