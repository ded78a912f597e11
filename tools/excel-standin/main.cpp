// orvo-excel-standin: plays the spreadsheet program "Excel" for DDE on the D-Bus session
// bus, so that the plug-in can be run and tested without Excel.

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>

#include "command_line/standard_options.h"
#include "options.h"
#include "platform/linux/dde_bus.h"
#include "platform/linux/termination_signals.h"
#include "play.h"
#include "spreadsheet.h"

namespace {

using namespace orvo;
using namespace std::chrono_literals;

std::optional<std::vector<standin::Workbook>> openWorkbooks(const standin::Options& options) {
    std::vector<standin::Workbook> workbooks;
    for (const auto& path : options.workbooks) {
        standin::Workbook& workbook = workbooks.emplace_back(path, options.sheets, options.dump);
        std::string error;
        if (!workbook.open(options.replace, error)) {
            std::cerr << "orvo-excel-standin: " << error << std::endl;
            return std::nullopt;
        }
    }
    return workbooks;
}

// SIGUSR1 turns busy on and off, SIGUSR2 absent; each change is told on standard output.
void playOnSignals(QCoreApplication& app, standin::Play& play) {
    platform::linux::runOnSignal(app, SIGUSR1, [&play] {
        play.setBusy(!play.busy());
        std::cout << "PLAY busy " << (play.busy() ? "on" : "off") << std::endl;
    });
    platform::linux::runOnSignal(app, SIGUSR2, [&play] {
        if (play.setAbsent(!play.absent())) {
            std::cout << "PLAY absent " << (play.absent() ? "on" : "off") << std::endl;
        } else {
            std::cerr << "orvo-excel-standin: cannot serve " << play.busName().toStdString()
                      << " again" << std::endl;
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::linux::quitOnTerminationSignals(app);
    // A reader of standard output that goes away must not end the program unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto status =
            command_line::answerTool(arguments, "orvo-excel-standin", standin::kUsage)) {
        return *status;
    }
    std::string error;
    const std::optional<standin::Options> options = standin::parseOptions(arguments, error);
    if (!options) {
        std::cerr << "orvo-excel-standin: " << error << "\n" << standin::kUsage;
        return 2;
    }
    std::optional<std::vector<standin::Workbook>> workbooks = openWorkbooks(*options);
    if (!workbooks) return 1;

    standin::Spreadsheet spreadsheet(std::move(*workbooks), options->spreadsheet, std::cout);
    standin::Play play(platform::linux::dde_bus::sessionBus(), options->application, spreadsheet,
                       options->spreadsheet.verbose ? &std::cout : nullptr);
    if (!play.start()) {
        std::cerr << "orvo-excel-standin: cannot serve " << play.busName().toStdString()
                  << " on the session bus" << std::endl;
        return 1;
    }
    playOnSignals(app, play);

    // Saved at most about once a second while pokes arrive, and less often when saving
    // takes long, so that saving never takes more than a tenth of the time.
    QTimer saveTimer;
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(1s);
    QObject::connect(&saveTimer, &QTimer::timeout, [&] {
        const auto start = std::chrono::steady_clock::now();
        spreadsheet.saveChanged();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        saveTimer.setInterval(std::max<std::chrono::milliseconds>(1s, 10 * took));
    });
    spreadsheet.onChanged = [&] {
        if (!saveTimer.isActive()) saveTimer.start();
    };

    std::cout << "READY " << play.busName().toStdString() << (play.ownsName() ? "" : " (queued)")
              << std::endl;
    app.exec();
    return spreadsheet.saveChanged() ? 0 : 1;
}
