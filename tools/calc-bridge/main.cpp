// orvo-calc-bridge: plays the spreadsheet program "Excel" for DDE on the D-Bus session
// bus and carries every request into a running LibreOffice Calc through its UNO remote
// API, so that the plug-in writes its records into a LibreOffice workbook.

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "calc_bridge.h"
#include "command_line/standard_options.h"
#include "libreoffice_calc.h"
#include "options.h"
#include "platform/linux/dbus_dde_server.h"
#include "platform/linux/dde_bus.h"
#include "platform/linux/termination_signals.h"

using namespace orvo;

int main(int argc, char** argv) {
    // LibreOffice ending while the bridge writes to its pipe is a failed call, for which
    // the bridge connects again, not the end of the bridge.
    std::signal(SIGPIPE, SIG_IGN);
    calc_bridge::useLibreOfficeBootstrap();
    QCoreApplication app(argc, argv);
    platform::linux::quitOnTerminationSignals(app);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto status =
            command_line::answerTool(arguments, "orvo-calc-bridge", calc_bridge::kUsage)) {
        return *status;
    }
    std::string error;
    const std::optional<calc_bridge::Options> options = calc_bridge::parseOptions(arguments, error);
    if (!options) {
        std::cerr << "orvo-calc-bridge: " << error << "\n" << calc_bridge::kUsage;
        return 2;
    }

    calc_bridge::OfficeWorker worker(
        std::make_unique<calc_bridge::LibreOfficeCalc>(options->connection));
    calc_bridge::CalcBridge bridge(worker, options->notation);
    platform::linux::DbusDdeServer server(platform::linux::dde_bus::sessionBus(), "Excel", bridge);
    if (!server.start()) {
        std::cerr << "orvo-calc-bridge: cannot serve " << server.busName().toStdString()
                  << " on the session bus" << std::endl;
        return 1;
    }
    std::cout << "READY " << server.busName().toStdString()
              << (server.ownsName() ? "" : " (queued)") << std::endl;
    // Says at once whether LibreOffice can be reached; requests connect again as needed.
    worker.submit(
        [](calc_bridge::Office& office) {
            return platform::linux::acceptedOrRefused(office.reach());
        },
        [](platform::linux::DdeAnswer) {});
    app.exec();

    if (!worker.stop()) {
        std::cerr << "orvo-calc-bridge: LibreOffice does not answer; leaving without it"
                  << std::endl;
        std::_Exit(1);
    }
    return 0;
}
