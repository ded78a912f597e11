// orvo-bus-floor: the floor of the DDE contract for the load runner. For every record it
// makes the calls that the plug-in makes for one record in English notation, one Initiate
// and one Poke, straight to the server, one after the other on one thread.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace {

using namespace orvo::platform;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: orvo-bus-floor --count N [--width W] [--rate R] [--application NAME] [--topic TOPIC]\n"
    "  record k is k, \"@\" and the time it was made (CLOCK_MONOTONIC, nanoseconds), with\n"
    "  leading zeros to W characters (default 32); it is poked into row k, columns 1 to 3,\n"
    "  followed by a TAB, a date, a TAB and a time, as the plug-in pokes it; --rate R makes\n"
    "  R records per second (default 0: as fast as the calls return)\n";
constexpr int kTimeoutMs = 3000;

QDBusMessage call(const QString& service, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, dde_bus::kObjectPath, dde_bus::kInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kTimeoutMs);
}

std::string stampedRecord(unsigned long long number, std::size_t width) {
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
    std::string text = std::to_string(number) + "@" + std::to_string(now.count());
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    unsigned long long count = 0;
    std::size_t width = 32;
    double rate = 0;
    std::string application = "Excel";
    std::string topic = "C:\\Data\\[Book.xlsx]Sheet1";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--count")
            count = std::stoull(value);
        else if (name == "--width")
            width = std::stoul(value);
        else if (name == "--rate")
            rate = std::stod(value);
        else if (name == "--application")
            application = value;
        else if (name == "--topic")
            topic = value;
        else
            count = 0;
    }
    if (count == 0 || argc % 2 == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString busName = QString::fromStdString(busNameFor(application));
    const QString topicText = dde_bus::toBusText(topic);
    unsigned long long failed = 0;
    const auto start = Clock::now();
    for (unsigned long long k = 1; k <= count; ++k) {
        if (rate > 0) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(k - 1) / rate)));
        }
        const QDBusMessage conversation = call(busName, QStringLiteral("Initiate"), {topicText});
        const std::string row = std::to_string(k);
        const std::string item = "R" + row + "C1:R" + row + "C3";
        const std::string data = stampedRecord(k, width) + "\t12/13/26\t01:02:03";
        const QDBusMessage poke =
            call(conversation.service(), QStringLiteral("Poke"),
                 {topicText, dde_bus::toBusText(item), dde_bus::toBusBytes(data)});
        if (conversation.type() != QDBusMessage::ReplyMessage ||
            poke.type() != QDBusMessage::ReplyMessage) {
            ++failed;
        }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    std::printf("orvo-bus-floor: %llu records in %.3f s, %.0f records/s, %llu failed\n", count,
                elapsed.count(), static_cast<double>(count) / elapsed.count(), failed);
    return failed == 0 ? 0 : 1;
}
