// orvo-dde-sink: a minimal DDE server on the session bus for load and soak runs. It takes
// every Initiate, Poke and Execute at once and notes the time each poke arrived; or it
// refuses every call, or takes the first call and never answers, as a failing
// spreadsheet program would. With --english it takes pokes into ranges in English notation
// only, as an English spreadsheet program does: the others are refused.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "command_line/standard_options.h"
#include "platform/linux/dbus_dde_server.h"
#include "platform/linux/dde_bus.h"

namespace {

using namespace orvo;

// Printed on standard error after a wrong argument, and handed to answerTool for --help and
// --version.
constexpr const char* kUsage =
    "Usage: orvo-dde-sink [--application NAME] [--log FILE [--topics]] [--refuse | --hang]\n"
    "                     [--english]\n"
    "  --application  DDE application name to serve (default Excel); every topic and item\n"
    "  --log FILE     written at the end: one line per poke, the time it arrived\n"
    "                 (CLOCK_MONOTONIC, nanoseconds), the item and the poked data, TAB\n"
    "                 between them\n"
    "  --topics       each line of the log also names the poke's topic, before the item\n"
    "  --refuse       refuse every call\n"
    "  --hang         take the first call and never answer it (end with SIGKILL)\n"
    "  --english      refuse pokes whose item is not R<row>C<column>[:R<row>C<column>]\n"
    "  --help, --version\n"
    "Prints READY when serving, then POKES <count> EXECUTES <count> whenever a count has\n"
    "changed.\n";

// Take accepts each call, Refuse answers every call false, and Hang blocks inside the first call
// that reaches answer().
enum class Mode { Take, Refuse, Hang };

struct Options {
    std::string application = "Excel";
    std::string log;
    bool topics = false;
    bool english = false;
    Mode mode = Mode::Take;
};

struct Poke {
    // Taken before the call is judged, so the stored time is when the poke arrived, not when it
    // was stored.
    std::chrono::steady_clock::time_point at;
    std::string topic;
    std::string item;
    std::string data;
};

// R<digits>C<digits>, twice with a colon between or once, letters in either case.
bool englishItem(std::string_view item) {
    // Each side must be exactly a letter r, digits, a letter c, digits: "R1C1" and "r12c3" pass,
    // while "R1C", "RC1" and "R1C1x" fail.
    const auto cell = [](std::string_view text) {
        std::size_t i = 0;
        const auto letterThenDigits = [&](char letter) {
            // OR-ing 0x20 turns an ASCII capital into its small letter, so 'R' and 'r' both match
            // 'r'; the bound check comes first, so a used-up text fails.
            if (i >= text.size() || (text[i] | 0x20) != letter) return false;
            const std::size_t first = ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            // False when no digit followed the letter.
            return i > first;
        };
        return letterThenDigits('r') && letterThenDigits('c') && i == text.size();
    };
    const std::size_t colon = item.find(':');
    // Only the first colon splits, so in "R1C1:R2C2:R3C3" the right side "R2C2:R3C3" fails its end
    // check and the item is refused.
    if (colon == std::string_view::npos) return cell(item);
    return cell(item.substr(0, colon)) && cell(item.substr(colon + 1));
}

class Sink final : public platform::linux::DdeHandler {
  public:
    // Room for 65536 pokes up front, so storing pokes during a load run seldom moves the vector.
    Sink(Mode mode, bool english) : mode_(mode), english_(english) { pokes.reserve(1 << 16); }

    bool serves(const std::string&) override { return true; }  // it takes every topic
    bool initiate(const std::string&) override { return answer(); }
    bool poke(const std::string& topic, const std::string& item, const std::string& data) override {
        const auto at = std::chrono::steady_clock::now();
        // The mode is tried first, so in Hang mode any poke blocks; the English check can refuse a
        // poke only when the mode takes calls.
        if (!answer() || (english_ && !englishItem(item))) return false;
        pokes.push_back({at, topic, item, data});
        return true;
    }
    bool execute(const std::string&, const std::string&) override {
        if (!answer()) return false;
        ++executes;
        return true;
    }

    // Holds accepted pokes only; its size is the count printed after POKES.
    std::vector<Poke> pokes;
    // Counts accepted executes only.
    std::size_t executes = 0;

  private:
    bool answer() {
        if (mode_ == Mode::Hang) {
            // The call stays unanswered; only SIGKILL or SIGTERM ends the program now.
            std::signal(SIGTERM, SIG_DFL);
            // The loop never ends, so the return below is reached only in Take and Refuse modes.
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        // Refuse mode gives false here, so every handler refuses its call.
        return mode_ == Mode::Take;
    }
    Mode mode_;
    bool english_;
};

// The handler writes to the second end and the event loop watches the first; both stay -1 when the
// pipe was never made.
int signalPipe[2] = {-1, -1};

// Only write() is called, as it may be called from a signal handler; the byte wakes the notifier,
// which quits the application from the event loop.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(QCoreApplication& app) {
    // When the pipe cannot be made, no handler is installed and SIGTERM and SIGINT keep their
    // default action.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
    // Parented to the application, so it lives as long as the event loop.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}

// Sets `error` when the arguments are wrong.
void parse(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    // Stops at the first error, so only the first wrong argument is reported.
    for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--refuse") {
            options.mode = Mode::Refuse;
        } else if (name == "--hang") {
            options.mode = Mode::Hang;
        } else if (name == "--topics") {
            options.topics = true;
        } else if (name == "--english") {
            options.english = true;
        } else if (name != "--application" && name != "--log") {
            error = "unknown option " + name;
        } else if (i + 1 == arguments.size()) {
            error = name + " needs a value";
        } else {
            (name == "--log" ? options.log : options.application) = arguments[++i];
        }
    }
}

// False when the file cannot be opened or a write fails, as the stream's state after flush shows.
bool writeLog(const std::string& path, const std::vector<Poke>& pokes, bool topics) {
    std::ofstream out(path, std::ios::binary);
    for (const Poke& poke : pokes) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(poke.at.time_since_epoch());
        out << ns.count() << '\t';
        if (topics) out << poke.topic << '\t';
        out << poke.item << '\t' << poke.data << '\n';
    }
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // When answerTool gives a status, the program ends with it before the options are parsed.
    if (const auto status = command_line::answerTool(arguments, "orvo-dde-sink", kUsage)) {
        return *status;
    }
    Options options;
    std::string error;
    parse(arguments, options, error);
    if (!error.empty()) {
        std::cerr << "orvo-dde-sink: " << error << "\n" << kUsage;
        return 2;
    }
    // Made only after the arguments are checked, so a wrong argument never reaches Qt or the bus.
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals(app);
    Sink sink(options.mode, options.english);
    platform::linux::DbusDdeServer server(platform::linux::dde_bus::sessionBus(),
                                          options.application, sink);
    if (!server.start()) {
        std::cerr << "orvo-dde-sink: cannot serve " << server.busName().toStdString() << "\n";
        return 1;
    }
    // endl flushes, so a script reading through a pipe sees READY at once.
    std::cout << "READY " << server.busName().toStdString() << std::endl;

    // Every 100 ms the counts are compared with the last ones printed, so a line appears only
    // after a change and at most ten times a second.
    QTimer progress;
    std::pair<std::size_t, std::size_t> reported{0, 0};
    QObject::connect(&progress, &QTimer::timeout, [&] {
        const std::pair counts{sink.pokes.size(), sink.executes};
        if (counts == reported) return;
        reported = counts;
        std::cout << "POKES " << counts.first << " EXECUTES " << counts.second << std::endl;
    });
    progress.start(100);
    app.exec();
    // The log is written only once the event loop has ended on SIGTERM or SIGINT; with no log the
    // exit status is 0, and a failed write gives 1.
    return options.log.empty() || writeLog(options.log, sink.pokes, options.topics) ? 0 : 1;
}
