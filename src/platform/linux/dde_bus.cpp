/*
 * Converts between the program's 8-bit texts and bus strings, reports a missing session bus once
 * per process, checks that a caller runs as this program's user, and keeps a session bus
 * connection that reconnects. SessionBusLink drives itself with two single-shot timers: connect()
 * either starts the retry timer with a doubling delay, or hooks the bus's Disconnected signal to
 * the lost timer. That lost timer leads to lose(), which drops the connection, tells the owner and
 * starts the retry timer again, so the two alternate for as long as the bus comes and goes.
 */
#include "platform/linux/dde_bus.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace orvo::platform::linux::dde_bus {

std::optional<std::string> fromBusText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        // A code point above U+00FF has no byte, so the whole text is refused rather than cut
        // short.
        if (c.unicode() > 0xFF) return std::nullopt;
        bytes += static_cast<char>(c.unicode());
    }
    return bytes;
}

std::string toBusUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // Bytes 0x80 to 0xFF take two UTF-8 bytes: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 =
            // 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

QDBusConnection sessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Called only for its report of a missing bus; the connection is returned either way.
    usable(bus);
    return bus;
}

bool usable(const QDBusConnection& bus) {
    if (bus.isConnected()) return true;
    reportMissingBus();
    return false;
}

void reportMissingBus() {
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    // test_and_set returns false only for the first caller, so the message appears once even
    // across threads.
    if (!reported.test_and_set()) {
        std::fputs("No D-Bus session bus found: DDE conversations are unavailable.\n", stderr);
        std::fflush(stderr);
    }
}

bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection) {
    const QDBusConnectionInterface* daemon = connection.interface();
    if (daemon == nullptr) return false;
    // The bus daemon gives the user id of the sender's unique name; an invalid reply, say from a
    // sender already gone, counts as another user.
    const QDBusReply<uint> user = daemon->serviceUid(message.service());
    return user.isValid() && user.value() == ::geteuid();
}

QDBusMessage accessDenied(const QDBusMessage& call) {
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                 QStringLiteral("Not this program's user"));
}

SessionBusLink::SessionBusLink(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    static std::atomic<int> count = 0;
    // The counter gives each link its own connection name, so two links never share one named Qt
    // connection.
    name_ = QStringLiteral("orvo-session-%1").arg(++count);
    lost_.setSingleShot(true);
    // With interval 0 the Disconnected signal only schedules lose(), which then runs on the next
    // pass of the event loop.
    lost_.setInterval(0);
    QObject::connect(&lost_, &QTimer::timeout, [this] { lose(); });
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] {
        if (connect()) onChange_();
    });
    connect();
}

SessionBusLink::~SessionBusLink() {
    QDBusConnection::disconnectFromBus(name_);
}

// Qt keeps a connection by its name once made, also one that failed: the name is let go
// before each try.
bool SessionBusLink::connect() {
    QDBusConnection::disconnectFromBus(name_);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_);
    if (!usable(bus)) {
        retry_.start(delay_);
        // The delays go 100, 200, 400, 800, 1000, 1000 ms.
        delay_ = std::min(delay_ * 2, kLongestRetryDelay);
        return false;
    }
    // Reset on success, so the next outage starts again at 100 ms.
    delay_ = kFirstRetryDelay;
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                &lost_, SLOT(start()));
    return true;
}

void SessionBusLink::lose() {
    QDBusConnection::disconnectFromBus(name_);
    onChange_();
    // Retries at the current delay, which the last success reset to the first one.
    retry_.start(delay_);
}

}  // namespace orvo::platform::linux::dde_bus
