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

constexpr const char* kUsage =
    "Usage: orvo-scripted-sheet [--application NAME] [--answer KEY=ANSWER]...\n"
    "                           [--delay METHOD=MS]... [--log FILE]\n"
    "Serves the DDE application NAME (default Excel) on the session bus, any topic and item,\n"
    "and answers each call as the script says.\n"
    "  --answer KEY=ANSWER  KEY: a call number counted from 1 over every call (7), a method\n"
    "                       (Poke), or the nth call of a method (Poke#3); the most precise\n"
    "                       rule wins, and calls without a rule are accepted. ANSWER: accept,\n"
    "                       busy, refuse, never (no answer at all), a D-Bus error's short\n"
    "                       name (UnknownObject, UnknownMethod, AccessDenied) or any error\n"
    "                       name with a dot (org.example.Error.Mine)\n"
    "  --delay METHOD=MS    answers to METHOD (Initiate, Poke, Execute) leave MS ms later\n"
    "  --log FILE           one line per call taken, as it is taken: number, method, topic,\n"
    "                       item, data and answer, TAB between them\n"
    "  --help, --version\n"
    "Prints READY when serving. SIGUSR2 leaves the bus name and takes it again, printing\n"
    "ABSENT on or ABSENT off.\n";

struct Options {
    std::string application = "Excel";
    std::string log;
    scripted_sheet::Script script;
};

// The error, or empty when the arguments are right.
std::string parse(const std::vector<std::string>& arguments, Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (i + 1 == arguments.size()) return name + " needs a value";
        const std::string& value = arguments[++i];
        if (name == "--application") {
            options.application = value;
        } else if (name == "--log") {
            options.log = value;
        } else if (name == "--answer") {
            if (!options.script.addAnswer(value)) return "cannot read the answer " + value;
        } else if (name == "--delay") {
            if (!options.script.addDelay(value)) return "cannot read the delay " + value;
        } else {
            return "unknown option " + name;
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
        return 2;
    }
    std::ofstream log;
    if (!options.log.empty()) {
        log.open(options.log, std::ios::binary | std::ios::app);
        if (!log) {
            std::cerr << "orvo-scripted-sheet: cannot write " << options.log << "\n";
            return 1;
        }
    }

    QCoreApplication app(argc, argv);
    platform::linux::quitOnTerminationSignals(app);
    scripted_sheet::ScriptedSheet sheet(platform::linux::dde_bus::sessionBus(), options.application,
                                        options.script, options.log.empty() ? nullptr : &log);
    if (!sheet.serve()) {
        std::cerr << "orvo-scripted-sheet: cannot serve " << sheet.busName().toStdString() << "\n";
        return 1;
    }
    platform::linux::runOnSignal(app, SIGUSR2, [&sheet] {
        if (sheet.serving()) {
            sheet.leave();
            std::cout << "ABSENT on" << std::endl;
        } else if (sheet.serve()) {
            std::cout << "ABSENT off" << std::endl;
        }
    });
    std::cout << "READY " << sheet.busName().toStdString() << std::endl;
    return app.exec();
}
