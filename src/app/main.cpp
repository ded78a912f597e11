// orvo-dde-excel: the plug-in on Linux. Builds the window model, the Linux and Qt
// platform, and the behaviour, then runs the event loop.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "command_line/standard_options.h"
#include "core/f_main.h"
#include "log/log.h"
#include "log/logged_process.h"
#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/termination_signals.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_socket_control.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_window_services.h"
#include "plugin/plugin.h"
#include "shell/tray_messages.h"

namespace {

using namespace orvo;

// CONFIG_FOLDER without the instance suffix.
constexpr const char* kConfigFolder = "C:\\Glimmerstation.CFG";

constexpr const char* kUsage =
    "Usage: orvo-dde-excel [/#NAME#]\n"
    "Takes records from the host over TCP and writes each into the next row of a spreadsheet\n"
    "through DDE, here carried over the D-Bus session bus. It runs in the background; the\n"
    "tray icon shows its window.\n"
    "  /#NAME#    run as the instance NAME, beside other copies; without a name only one\n"
    "             copy runs for the user and a second one ends at once\n"
    "  --help     show this text (only when it is the whole command line)\n"
    "  --version  show the version (only when it is the whole command line)\n"
    "Any other text on the command line is ignored.\n"
    "\n"
    "Settings: C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg, for instance NAME in\n"
    "C:\\Glimmerstation.CFG_NAME\\. Drive X: is the folder $ORVO_DRIVE_ROOT/drive_x\n"
    "(ORVO_DRIVE_ROOT defaults to ~/.local/share/orvo-dde-excel).\n"
    "Without a notification area, `kill -USR1 <pid>` shows and hides the window.\n"
    "To start it with the session:\n";

// The autostart entry installed beside the program: <prefix>/share/orvo-dde-excel/autostart.
std::string autostartEntry() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path().parent_path() / "share/orvo-dde-excel/autostart" /
            "orvo-dde-excel.desktop")
        .string();
}

// Answers --help or --version when one of them is the whole command line.
std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const auto request = command_line::pluginRequest(argv[1]);
    if (request == command_line::Request::Run) return std::nullopt;
    const std::string usage = std::string(kUsage) + "  mkdir -p ~/.config/autostart && cp " +
                              autostartEntry() + " ~/.config/autostart/\n";
    std::fputs(command_line::answer(request, kApplicationName, usage).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int showSignalPipe[2] = {-1, -1};

void onShowSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(showSignalPipe[1], &byte, 1);
}

void pressTrayIcon(F_MAIN& form, const platform::WindowServices& window) {
    form.pichook.mouseMove(kLeftButton, 0,
                           static_cast<float>(shell::kLeftButtonDown * window.twipsPerPixelX()), 0);
}

// Without a notification area the window is toggled by SIGUSR1 instead of the icon, as a
// press on the icon would toggle it.
void toggleOnSignal(F_MAIN& form, const platform::WindowServices& window) {
    if (::pipe(showSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(showSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&form, &window] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(showSignalPipe[0], &byte, 1);
        pressTrayIcon(form, window);
    });
    std::signal(SIGUSR1, onShowSignal);
}

// A user who started the program from a menu sees no standard error; on a screen nobody
// looks at (offscreen, minimal) a message box would only wait for ever.
void showRefusal(const std::string& refusal) {
    std::fprintf(stderr, "orvo-dde-excel: %s\n", refusal.c_str());
    const QString platformName = QGuiApplication::platformName();
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal"))
        return;
    QMessageBox::critical(nullptr, QStringLiteral("orvo-dde-excel"), platform::qt::toQt(refusal));
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = answerHelpOrVersion(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    F_MAIN form;
    platform::linux::LinuxProcess systemProcess;
    platform::linux::LinuxFiles files;
    log::Log programLog(
        files, [&systemProcess] { return systemProcess.localTime(); }, log::kLinuxText);
    programLog.onWriteFailing = [&systemProcess, &files](const std::string& path) {
        const auto native = files.nativePath(path);
        systemProcess.reportLine("the log " + (native ? native->string() : path) +
                                 " cannot be written; its lines are lost until it can.");
    };
    log::LoggedProcess process(systemProcess, programLog);
    platform::qt::QtSocketControl tcpip;
    platform::qt::QtSocketControl tcpipListen;
    platform::linux::DbusDdeClient dde;
    platform::linux::DbusDdeSource ddeSource;

    platform::qt::MainWindowView view(form);
    // A text that names no file opens nothing.
    const auto toLocal = [&files](const std::string& path) {
        const auto native = files.nativePath(path);
        return native ? native->string() : std::string();
    };
    const auto toWindows = [&files](const std::string& path) { return files.windowsPath(path); };
    platform::qt::QtWindowServices window(view, {toLocal, toWindows});
    platform::qt::QtShell shell(form, view, window, toLocal);

    // Before the plug-in: its modules enable and disable timers until they are gone.
    platform::qt::QtTimers timers(form);
    Plugin plugin(form, {tcpip, tcpipListen, dde, ddeSource, shell, window, files, process});
    QObject::connect(&view, &platform::qt::MainWindowView::linkPressed,
                     [](UrlLink* link, int button) { link->mouseDown(button, 0, 0, 0); });

    // Start-up shows the window and hides it again before the event loop runs: on X that
    // would map and unmap it at once, and a window manager handling the two may miss the
    // show that follows (the window would stay unmapped). Nothing of it reaches the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    const shell::StartupResult started = plugin.start();
    view.setAttribute(Qt::WA_DontShowOnScreen, false);
    if (started.outcome == shell::StartupOutcome::Refused) {
        showRefusal(started.refusal);
        return 2;
    }
    if (!started.runsOn()) return 0;
    // The instance's configuration folder, beside its settings; what start-up said waits
    // until now, so a copy that ends at once writes nothing.
    programLog.openIn(kConfigFolder + form.AFF_INSTANCE.caption());

    toggleOnSignal(form, window);
    // Asked to end, it ends as its Close button does: after the answers of the calls on
    // their way to the sheet.
    for (const int signal : {SIGTERM, SIGINT})
        platform::linux::runOnSignal(app, signal, [&plugin] { plugin.unload(); });
    // Without a notification area the window takes the icon's place: it is shown at once.
    if (!platform::qt::QtShell::trayAvailable()) {
        process.reportLine("no system tray found; show or hide the window with `kill -USR1 " +
                           std::to_string(::getpid()) + "`");
        pressTrayIcon(form, window);
    }

    timers.start();
    return app.exec();
}
