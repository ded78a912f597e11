// orvo-bus-floor: the floor of the DDE contract for the load runner, the fastest client on
// the bus. For every record it makes the calls that the plug-in makes for one record in
// English notation, one Initiate and one Poke, each waited for, straight through
// libsystemd's sd-bus on one thread: no event loop, no queue, nothing else.

#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/bus_names.h"

namespace {

constexpr const char* kUsage =
    "usage: orvo-bus-floor --count N [--width W] [--rate R] [--application NAME] [--topic TOPIC]\n"
    "  record k is k, \"@\" and the time it was made (CLOCK_MONOTONIC, nanoseconds), with\n"
    "  leading zeros to W characters (default 32); it is poked into row k, columns 1 to 3,\n"
    "  followed by a TAB, a date, a TAB and a time, as the plug-in pokes it; --rate R makes\n"
    "  R records per second (default 0: as fast as the calls return)\n";
constexpr const char* kObjectPath = "/org/orvo/dde";
constexpr const char* kInterface = "org.orvo.dde.Server";
constexpr uint64_t kTimeoutUs = 3'000'000;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void sleepUntilNs(long long deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL),
                      static_cast<long>(deadline % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Topic and item texts travel as strings whose code points are the text's bytes.
std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string stampedRecord(unsigned long long number, std::size_t width) {
    std::string text = std::to_string(number) + "@" + std::to_string(monotonicNs());
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// Initiate on the application's bus name; the server that answers is the conversation.
// Empty when the call failed.
std::string initiate(sd_bus* bus, const std::string& busName, const std::string& topic) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string server;
    if (sd_bus_call_method(bus, busName.c_str(), kObjectPath, kInterface, "Initiate", &error,
                           &reply, "s", topic.c_str()) >= 0) {
        const char* sender = sd_bus_message_get_sender(reply);
        server = sender ? sender : busName;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return server;
}

bool poke(sd_bus* bus, const std::string& server, const std::string& topic, const std::string& item,
          const std::string& data) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool accepted = sd_bus_message_new_method_call(bus, &call, server.c_str(), kObjectPath,
                                                   kInterface, "Poke") >= 0 &&
                    sd_bus_message_append(call, "ss", topic.c_str(), item.c_str()) >= 0 &&
                    sd_bus_message_append_array(call, 'y', data.data(), data.size()) >= 0 &&
                    sd_bus_call(bus, call, kTimeoutUs, &error, &reply) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return accepted;
}

}  // namespace

int main(int argc, char** argv) {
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
    sd_bus* bus = nullptr;
    if (const int status = sd_bus_open_user(&bus); status < 0) {
        std::fprintf(stderr, "orvo-bus-floor: no session bus: %s\n", std::strerror(-status));
        return 1;
    }
    const std::string busName = orvo::platform::busNameFor(application);
    const std::string topicText = latin1ToUtf8(topic);
    unsigned long long failed = 0;
    const long long start = monotonicNs();
    for (unsigned long long k = 1; k <= count; ++k) {
        if (rate > 0)
            sleepUntilNs(start + static_cast<long long>(1e9 * static_cast<double>(k - 1) / rate));
        const std::string server = initiate(bus, busName, topicText);
        const std::string row = std::to_string(k);
        const std::string item = "R" + row + "C1:R" + row + "C3";
        const std::string data = stampedRecord(k, width) + "\t12/13/26\t01:02:03";
        if (server.empty() || !poke(bus, server, topicText, item, data)) ++failed;
    }
    const double elapsed = static_cast<double>(monotonicNs() - start) / 1e9;
    std::printf("orvo-bus-floor: %llu records in %.3f s, %.0f records/s, %llu failed\n", count,
                elapsed, static_cast<double>(count) / elapsed, failed);
    sd_bus_flush_close_unref(bus);
    return failed == 0 ? 0 : 1;
}
