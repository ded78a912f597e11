#include "platform/linux/dde_bus.h"

#include <atomic>
#include <cstdio>

namespace orvo::platform::dde_bus {

std::optional<std::string> fromBusText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (c.unicode() > 0xFF) return std::nullopt;
        bytes += static_cast<char>(c.unicode());
    }
    return bytes;
}

QDBusConnection sessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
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
    if (!reported.test_and_set()) {
        std::fputs("No D-Bus session bus found: DDE conversations are unavailable.\n", stderr);
        std::fflush(stderr);
    }
}

}  // namespace orvo::platform::dde_bus
