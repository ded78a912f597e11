// orvo-bus-floor: the floors of the DDE contract for the load runner, the fastest clients
// on the bus, straight through libsystemd's sd-bus on one thread: no event loop, no queue,
// nothing else. For every record it makes the calls that the plug-in makes for one record
// in English notation, one Initiate and one Poke: each waited for (one at a time), or with
// up to N records in flight (pipelined, as the plug-in sends them without a macro). With
// a macro, Initiate and Execute on the System topic follow each poke, each waited for.
// With --initiate once it opens the conversation once and then makes one Poke per record,
// as the plug-in does while the sheet answers: the floor of a kept conversation.

#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/bus_names.h"

namespace {

constexpr const char* kUsage =
    "usage: orvo-bus-floor --count N [--width W] [--rate R] [--in-flight F | --macro NAME]\n"
    "                      [--initiate each|once] [--application NAME] [--topic TOPIC]\n"
    "  record k is k, \"@\" and the time it was made (CLOCK_MONOTONIC, nanoseconds), with\n"
    "  leading zeros to W characters (default 32); it is poked into row k, columns 1 to 3,\n"
    "  followed by a TAB, a date, a TAB and a time, as the plug-in pokes it; --rate R makes\n"
    "  R records per second (default 0: as fast as the calls return); --in-flight F keeps up\n"
    "  to F records' calls out at once (default 1: each call waited for); --macro NAME runs\n"
    "  [RUN(\"NAME\")] on the System topic after each record, each call waited for;\n"
    "  --initiate once opens the conversation once, before the first record (default each:\n"
    "  an Initiate with every record)\n";
constexpr const char* kObjectPath = "/org/orvo/dde";
constexpr const char* kInterface = "org.orvo.dde.Server";
constexpr uint64_t kTimeoutUs = 3'000'000;
constexpr const char* kSystemTopic = "System";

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

struct Record {
    std::string item;
    std::string data;
};

Record recordFor(unsigned long long number, std::size_t width) {
    const std::string row = std::to_string(number);
    return {"R" + row + "C1:R" + row + "C3", stampedRecord(number, width) + "\t12/13/26\t01:02:03"};
}

// A call to `destination`: the topic, then the item when there is one, then the bytes
// unless the call is an Initiate.
sd_bus_message* newCall(sd_bus* bus, const std::string& destination, const char* method,
                        const std::string& topic, const std::string* item,
                        const std::string* bytes) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, destination.c_str(), kObjectPath, kInterface,
                                       method) < 0) {
        return nullptr;
    }
    const bool built = sd_bus_message_append(call, "s", topic.c_str()) >= 0 &&
                       (item == nullptr || sd_bus_message_append(call, "s", item->c_str()) >= 0) &&
                       (bytes == nullptr ||
                        sd_bus_message_append_array(call, 'y', bytes->data(), bytes->size()) >= 0);
    if (built) return call;
    sd_bus_message_unref(call);
    return nullptr;
}

// Makes the call and waits for its answer. An Initiate's answer names the server that
// holds the conversation: `server` becomes it.
bool callAndWait(sd_bus* bus, const std::string& destination, const char* method,
                 const std::string& topic, const std::string* item, const std::string* bytes,
                 std::string* server = nullptr) {
    sd_bus_message* call = newCall(bus, destination, method, topic, item, bytes);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool accepted =
        call != nullptr && sd_bus_call(bus, call, kTimeoutUs, &error, &reply) >= 0;
    if (accepted && server != nullptr) {
        const char* sender = sd_bus_message_get_sender(reply);
        if (sender != nullptr) *server = sender;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return accepted;
}

struct Options {
    unsigned long long count = 0;
    std::size_t width = 32;
    double rate = 0;
    unsigned long long inFlight = 1;
    std::string macro;
    bool initiateOnce = false;
    std::string application = "Excel";
    std::string topic = "C:\\Data\\[Book.xlsx]Sheet1";
};

// Sends the records one after the other or pipelined; returns how many records (one at a
// time) or calls (pipelined) failed.
class Floor {
  public:
    Floor(sd_bus* bus, const Options& options)
        : bus_(bus),
          options_(options),
          busName_(orvo::platform::linux::busNameFor(options.application)),
          server_(busName_),
          topic_(latin1ToUtf8(options.topic)),
          command_("[RUN(\"" + options.macro + "\")]") {}

    unsigned long long run() {
        start_ = monotonicNs();
        if (options_.initiateOnce &&
            !callAndWait(bus_, busName_, "Initiate", topic_, nullptr, nullptr, &server_)) {
            return options_.count;
        }
        if (options_.inFlight > 1) {
            pipelined();
        } else {
            for (unsigned long long k = 1; k <= options_.count; ++k) oneAtATime(k);
        }
        return failed_;
    }

    long long startNs() const { return start_; }

  private:
    void waitForTurn(unsigned long long number) {
        if (options_.rate <= 0) return;
        sleepUntilNs(start_ +
                     static_cast<long long>(1e9 * static_cast<double>(number - 1) / options_.rate));
    }

    void oneAtATime(unsigned long long number) {
        waitForTurn(number);
        const Record record = recordFor(number, options_.width);
        bool accepted = (options_.initiateOnce || callAndWait(bus_, busName_, "Initiate", topic_,
                                                              nullptr, nullptr, &server_)) &&
                        callAndWait(bus_, server_, "Poke", topic_, &record.item, &record.data);
        if (accepted && !options_.macro.empty()) {
            std::string system = busName_;
            accepted =
                callAndWait(bus_, busName_, "Initiate", kSystemTopic, nullptr, nullptr, &system) &&
                callAndWait(bus_, system, "Execute", kSystemTopic, nullptr, &command_);
        }
        if (!accepted) ++failed_;
    }

    // Each record's Initiate and Poke go out back to back, without waiting (or its Poke
    // alone on the conversation opened once); a record is done when its calls are answered.
    // Up to `inFlight` records are out at once.
    void pipelined() {
        const unsigned long long calls = options_.initiateOnce ? 1 : 2;  // per record
        unsigned long long sent = 0;
        while (sent < options_.count || outstanding_ > 0) {
            while (sent < options_.count && outstanding_ < calls * options_.inFlight) {
                waitForTurn(sent + 1);
                const Record record = recordFor(++sent, options_.width);
                if (!options_.initiateOnce) sendAsync(busName_, "Initiate", nullptr, nullptr);
                sendAsync(server_, "Poke", &record.item, &record.data);
            }
            int result;
            while ((result = sd_bus_process(bus_, nullptr)) > 0) {
            }
            if (result < 0) {  // the bus is gone
                failed_ += outstanding_ + calls * (options_.count - sent);
                return;
            }
            const bool full = outstanding_ >= calls * options_.inFlight || sent == options_.count;
            if (full && outstanding_ > 0) sd_bus_wait(bus_, UINT64_MAX);
        }
    }

    void sendAsync(const std::string& destination, const char* method, const std::string* item,
                   const std::string* bytes) {
        sd_bus_message* call = newCall(bus_, destination, method, topic_, item, bytes);
        if (call == nullptr ||
            sd_bus_call_async(bus_, nullptr, call, &Floor::answered, this, kTimeoutUs) < 0) {
            ++failed_;
        } else {
            ++outstanding_;
        }
        sd_bus_message_unref(call);
    }

    static int answered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<Floor*>(userdata);
        --self.outstanding_;
        if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
            ++self.failed_;
        } else if (const char* sender = sd_bus_message_get_sender(reply)) {
            self.server_ = sender;
        }
        return 1;
    }

    sd_bus* bus_;
    const Options& options_;
    const std::string busName_;
    std::string server_;  // the conversation's server, once an Initiate was answered
    const std::string topic_;
    const std::string command_;
    long long start_ = 0;
    unsigned long long outstanding_ = 0;  // calls sent and not answered
    unsigned long long failed_ = 0;
};

// Empty when the arguments are wrong.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    if (argc % 2 == 0) return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--count")
            options.count = std::stoull(value);
        else if (name == "--width")
            options.width = std::stoul(value);
        else if (name == "--rate")
            options.rate = std::stod(value);
        else if (name == "--in-flight")
            options.inFlight = std::stoull(value);
        else if (name == "--macro")
            options.macro = value;
        else if (name == "--initiate" && (value == "once" || value == "each"))
            options.initiateOnce = value == "once";
        else if (name == "--application")
            options.application = value;
        else if (name == "--topic")
            options.topic = value;
        else
            return std::nullopt;
    }
    // With a macro, a record's calls follow each other: nothing is pipelined.
    const bool fits = options.count > 0 && options.inFlight > 0 &&
                      (options.macro.empty() || options.inFlight == 1);
    return fits ? std::optional<Options>(options) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    sd_bus* bus = nullptr;
    if (const int status = sd_bus_open_user(&bus); status < 0) {
        std::fprintf(stderr, "orvo-bus-floor: no session bus: %s\n", std::strerror(-status));
        return 1;
    }
    Floor floor(bus, *options);
    const unsigned long long failed = floor.run();
    const double elapsed = static_cast<double>(monotonicNs() - floor.startNs()) / 1e9;
    std::printf("orvo-bus-floor: %llu records in %.3f s, %.0f records/s, %llu failed\n",
                options->count, elapsed, static_cast<double>(options->count) / elapsed, failed);
    sd_bus_flush_close_unref(bus);
    return failed == 0 ? 0 : 1;
}
