// The conversion of DDE arguments to and from the bus on any bytes. Rules: an 8-bit text
// goes onto the bus and back unchanged; a bus string comes back as 8-bit text exactly
// when it holds no character beyond U+00FF, and then goes back onto the bus unchanged; a
// command ends at its first NUL; an application's bus name is a valid D-Bus name whenever
// it fits in 255 characters, and serves that application in any case of letters.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

using namespace orvo::platform::linux;

namespace {

constexpr std::size_t kMaxBusName = 255;

bool isElementChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The D-Bus rules for a well-known name: at most 255 characters, two or more elements
// separated by ".", none empty or starting with a digit.
bool isValidBusName(std::string_view name) {
    if (name.empty() || name.size() > kMaxBusName || name.front() == '.') return false;
    std::size_t elements = 0;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view element = name.substr(start, end - start);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9')) return false;
        for (const char c : element) {
            if (!isElementChar(c)) return false;
        }
        ++elements;
        start = end + 1;
    }
    return elements >= 2;
}

QString busString(std::string_view bytes) {
    const std::string utf8 = dde_bus::toBusUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QByteArray busBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void checkText(std::string_view bytes) {
    if (dde_bus::fromBusText(busString(bytes)) != std::string(bytes)) std::abort();
    if (dde_bus::fromBusBytes(busBytes(bytes)) != bytes) std::abort();
    const std::string command = dde_bus::commandFromBusBytes(busBytes(bytes));
    if (command != bytes.substr(0, bytes.find('\0'))) std::abort();
}

// The bytes read as UTF-16 code units, as a string from the bus may hold any.
void checkBusString(std::string_view bytes) {
    QString text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                static_cast<unsigned char>(bytes[at + 1]))));
    }
    const bool eightBit =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    const auto back = dde_bus::fromBusText(text);
    if (back.has_value() != eightBit) std::abort();
    if (back && busString(*back) != text) std::abort();
}

void checkBusName(std::string_view application) {
    const std::string name = busNameFor(application);
    if (name.size() <= kMaxBusName && !isValidBusName(name)) std::abort();
    if (!servesApplication(name, application) ||
        !servesApplication(name, orvo::toUpper(application)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkText(bytes);
    checkBusString(bytes);
    checkBusName(bytes);
    return 0;
}
