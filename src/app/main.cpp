// orvo-dde-excel: the plug-in on Linux. Builds the window model, the Linux and Qt
// platform, and the behaviour, then runs the event loop.

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <cstdio>

#include "config/access_settings.h"
#include "core/f_main.h"
#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/linux_process.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_socket_control.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_window_services.h"
#include "plugin/plugin.h"

namespace {

using namespace orvo;

// The message number of a left-button press on the tray icon.
constexpr int kLeftButtonDown = 513;

int showSignalPipe[2] = {-1, -1};

void onShowSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(showSignalPipe[1], &byte, 1);
}

// Without a notification area the window is toggled by SIGUSR1 instead of the icon, as a
// press on the icon would toggle it.
void toggleOnSignal(F_MAIN& form, const platform::WindowServices& window) {
    if (::pipe(showSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(showSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&form, &window] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(showSignalPipe[0], &byte, 1);
        form.pichook.mouseMove(kLeftButton, 0,
                               static_cast<float>(kLeftButtonDown * window.twipsPerPixelX()), 0);
    });
    std::signal(SIGUSR1, onShowSignal);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    F_MAIN form;
    platform::LinuxProcess process;
    platform::LinuxFiles files;
    platform::qt::QtSocketControl tcpip;
    platform::qt::QtSocketControl tcpipListen;
    platform::DbusDdeClient dde;
    platform::DbusDdeSource ddeSource;

    platform::qt::MainWindowView view(
        form, QString::fromLatin1(config::AccessSettings{}.defaultPassword.c_str()));
    const auto toLocal = [&files](const std::string& path) {
        return files.nativePath(path).string();
    };
    const auto toWindows = [&files](const std::string& path) { return files.windowsPath(path); };
    platform::qt::QtWindowServices window(view, {toLocal, toWindows});
    platform::qt::QtShell shell(form, view, window, toLocal);

    Plugin plugin(form, {tcpip, tcpipListen, dde, ddeSource, shell, window, files, process});
    QObject::connect(&view, &platform::qt::MainWindowView::linkPressed,
                     [](UrlLink* link, int button) { link->mouseDown(button, 0, 0, 0); });
    QObject::connect(&view, &platform::qt::MainWindowView::unloadRequested,
                     [&plugin] { plugin.unload(); });

    const shell::StartupResult started = plugin.start();
    if (started.outcome == shell::StartupOutcome::Refused) {
        std::fprintf(stderr, "orvo-dde-excel: %s\n", started.refusal.c_str());
        return 2;
    }
    if (!started.runsOn()) return 0;

    if (!platform::qt::QtShell::trayAvailable()) {
        std::fprintf(stderr,
                     "orvo-dde-excel: no system tray found; show or hide the window with "
                     "`kill -USR1 %d`\n",
                     static_cast<int>(::getpid()));
    }
    toggleOnSignal(form, window);

    platform::qt::QtTimers timers(form);
    timers.start();
    return app.exec();
}
