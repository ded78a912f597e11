// orvo-scripted-sheet: a spreadsheet program for tests that answers each DDE call as its
// script says. Test-only: not installed.

#include <QCoreApplication>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_line/standard_options.h"
#include "platform/linux/dde_bus.h"
#include "platform/linux/termination_signals.h"
#include "scripted_sheet.h"

namespace {

using namespace orvo;

// Printed for --help and after any argument error.
constexpr const char* kUsage =
    "Usage: orvo-scripted-sheet [--application NAME] [--answer KEY=ANSWER]...\n"
    "                           [--delay KEY=MS]... [--parallel] [--log FILE]\n"
    "Serves the DDE application NAME (default Excel) on the session bus, any topic and item,\n"
    "and answers each call as the script says. Like a real sheet it takes one call at a time,\n"
    "in the order they came: an answer leaves its delay after the previous answer left (or\n"
    "after its call came, when that is later).\n"
    "  --answer KEY=ANSWER  KEY: a call number counted from 1 over every call (7), a method\n"
    "                       (Poke), or the nth call of a method (Poke#3); the most precise\n"
    "                       rule wins, and calls without a rule are accepted. ANSWER: accept,\n"
    "                       busy, refuse, closed (the topic's workbook is not open:\n"
    "                       NoConversation), never (no answer at all), a D-Bus error's short\n"
    "                       name (UnknownObject, UnknownMethod, AccessDenied) or any error\n"
    "                       name with a dot (org.example.Error.Mine). A call answered never\n"
    "                       hangs the sheet: no later call is answered until SIGCONT\n"
    "  --delay KEY=MS       the sheet works MS ms on such a call (KEY as for --answer; the\n"
    "                       most precise rule wins, else 0): Execute#3=4500 is a third macro\n"
    "                       that runs 4.5 s\n"
    "  --parallel           answers leave on their own clocks instead, each its delay after\n"
    "                       its call came, in any order; a call answered never holds nothing\n"
    "  --log FILE           one line per call taken, as it is taken: number, method, topic,\n"
    "                       item, data and answer, TAB between them\n"
    "  --help, --version\n"
    "Prints READY when serving. Signals:\n"
    "  SIGUSR1  busy on and off: every call is answered org.orvo.dde.Error.Busy at once, in\n"
    "           its turn; prints BUSY on or BUSY off\n"
    "  SIGUSR2  leaves the bus name and takes it again; prints ABSENT on or ABSENT off\n"
    "  SIGCONT  ends a hang: the call answered never stays unanswered, the calls behind it\n"
    "           are answered in turn from then on; prints HUNG off (kill -STOP and -CONT\n"
    "           stop the whole program, and the -CONT ends a hang too)\n";

struct Options {
    std::string application = "Excel";
    std::string log;
    // Script stores rules by key, so a rule given twice for one key keeps the last one.
    scripted_sheet::Script script;
    scripted_sheet::AnswerQueue::Order order = scripted_sheet::AnswerQueue::Order::Serial;
};

// The error, or empty when the arguments are right.
std::string parse(const std::vector<std::string>& arguments, Options& options) {
    // Arguments are read left to right. --parallel takes no value, and every other known option
    // consumes the next argument even when it starts with "--", so "--log --parallel" logs to a
    // file named --parallel.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--parallel") {
            options.order = scripted_sheet::AnswerQueue::Order::Parallel;
            continue;
        }
        // A bare argument that is not an option is refused here too.
        if (name != "--application" && name != "--log" && name != "--answer" && name != "--delay")
            return "unknown option " + name;
        if (i + 1 == arguments.size()) return name + " needs a value";
        const std::string& value = arguments[++i];
        if (name == "--application") {
            options.application = value;
        } else if (name == "--log") {
            options.log = value;
        } else if (name == "--answer") {
            if (!options.script.addAnswer(value)) return "cannot read the answer " + value;
        } else {
            if (!options.script.addDelay(value)) return "cannot read the delay " + value;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto status = command_line::answerTool(arguments, "orvo-scripted-sheet", kUsage))
        return *status;
    Options options;
    if (const std::string error = parse(arguments, options); !error.empty()) {
        std::cerr << "orvo-scripted-sheet: " << error << "\n" << kUsage;
        // Argument errors exit with 2; failures to open the log or to serve exit with 1.
        return 2;
    }
    std::ofstream log;
    if (!options.log.empty()) {
        // The log opens before Qt starts, so an unwritable log fails before anything is served.
        // Appending keeps the lines of earlier runs.
        log.open(options.log, std::ios::binary | std::ios::app);
        if (!log) {
            std::cerr << "orvo-scripted-sheet: cannot write " << options.log << "\n";
            return 1;
        }
    }

    QCoreApplication app(argc, argv);
    platform::linux::quitOnTerminationSignals(app);
    // log is declared before sheet, so it outlives the sheet that writes to it. Without --log the
    // sheet gets a null pointer.
    scripted_sheet::ScriptedSheet sheet(platform::linux::dde_bus::sessionBus(), options.application,
                                        options.script, options.log.empty() ? nullptr : &log,
                                        options.order);
    if (!sheet.serve()) {
        std::cerr << "orvo-scripted-sheet: cannot serve " << sheet.busName().toStdString() << "\n";
        return 1;
    }
    // If taking the name again fails, nothing is printed and the sheet stays absent; the next
    // SIGUSR2 tries serve again.
    platform::linux::runOnSignal(app, SIGUSR2, [&sheet] {
        if (sheet.serving()) {
            sheet.leave();
            std::cout << "ABSENT on" << std::endl;
        } else if (sheet.serve()) {
            std::cout << "ABSENT off" << std::endl;
        }
    });
    platform::linux::runOnSignal(app, SIGUSR1, [&sheet] {
        sheet.setBusy(!sheet.busy());
        // The printed state is read after the toggle, so it shows the new state.
        std::cout << (sheet.busy() ? "BUSY on" : "BUSY off") << std::endl;
    });
    platform::linux::runOnSignal(app, SIGCONT, [&sheet] {
        // A SIGCONT with no hang, such as after a plain kill -STOP, is ignored and prints nothing.
        if (!sheet.hung()) return;
        sheet.release();
        std::cout << "HUNG off" << std::endl;
    });
    // READY is printed only after serving has succeeded and every signal handler is installed, so
    // a test may signal as soon as it reads the line.
    std::cout << "READY " << sheet.busName().toStdString() << std::endl;
    return app.exec();
}
