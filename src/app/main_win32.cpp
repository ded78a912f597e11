// orvo-dde-excel.exe: the plug-in on Windows. Builds the window model, the native window
// and the Windows platform, and the behaviour, then runs the message loop.

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "command_line/standard_options.h"
#include "config/access_settings.h"
#include "core/f_main.h"
#include "log/log.h"
#include "log/logged_process.h"
#include "platform/win32/dde_thread_client.h"
#include "platform/win32/ddeml_source.h"
#include "platform/win32/main_window.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_socket_control.h"
#include "platform/win32/win32_timers.h"
#include "platform/win32/win32_window_services.h"
#include "plugin/plugin.h"
#include "shell/instance_name.h"

namespace {

// CONFIG_FOLDER without the instance suffix.
constexpr const char* kConfigFolder = "C:\\Glimmerstation.CFG";

constexpr const char* kUsage =
    "Usage: orvo-dde-excel.exe [/#NAME#]\n"
    "Takes records from the host over TCP and writes each into the next row of an Excel\n"
    "workbook through DDE. It runs in the background; the notification-area icon shows\n"
    "its window.\n"
    "  /#NAME#    run as the instance NAME, beside other copies; without a name only one\n"
    "             copy runs for the user and a second one ends at once\n"
    "  --help     show this text (only when it is the whole command line)\n"
    "  --version  show the version (only when it is the whole command line)\n"
    "Any other text on the command line is ignored.\n"
    "\n"
    "Settings: C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg, for instance NAME in\n"
    "C:\\Glimmerstation.CFG_NAME\\.\n";

// Standard output when the program has one (started from a console or with its output
// taken), else a message box: the program is a windowed one.
void show(const std::string& text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((output == nullptr || output == INVALID_HANDLE_VALUE) &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        output = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    DWORD written = 0;
    if (output != nullptr && output != INVALID_HANDLE_VALUE &&
        WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return;
    }
    MessageBoxA(nullptr, text.c_str(), orvo::kApplicationName, MB_OK | MB_ICONINFORMATION);
}

// How the instance's access settings ask the DDE client to carry its calls. A command line
// whose instance name is refused ends the start-up before any call.
orvo::platform::win32::DdeThreadClient::Transactions ddeTransactions(
    const orvo::platform::Process& process, const orvo::platform::Files& files) {
    using orvo::config::DdeTransactions;
    using Transactions = orvo::platform::win32::DdeThreadClient::Transactions;
    const std::string folder =
        kConfigFolder + orvo::shell::instanceNameFrom(process.commandLine()).suffix;
    switch (orvo::config::readAccessSettings(files, folder).ddeTransactions) {
        case DdeTransactions::Asynchronous:
            return Transactions::Asynchronous;
        case DdeTransactions::Synchronous:
            return Transactions::Synchronous;
        case DdeTransactions::PlatformChoice:
            break;
    }
    return orvo::platform::win32::DdeThreadClient::defaultTransactions();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    using namespace orvo;
    // --help and --version count only as the whole command line.
    if (const auto request = command_line::pluginRequest(commandLine);
        request != command_line::Request::Run) {
        show(command_line::answer(request, kApplicationName, kUsage));
        return 0;
    }
    namespace win32 = platform::win32;
    // The user's short date format for the date column; numbers keep the "." separator.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    F_MAIN form;
    win32::Win32Process systemProcess;
    win32::Win32Files files;
    log::Log programLog(
        files, [&systemProcess] { return systemProcess.localTime(); }, log::kWindowsText);
    programLog.onWriteFailing = [&systemProcess](const std::string& path) {
        systemProcess.reportLine("the log " + path +
                                 " cannot be written; its lines are lost until it can.");
    };
    log::LoggedProcess process(systemProcess, programLog);
    win32::Win32SocketControl tcpip;
    win32::Win32SocketControl tcpipListen;
    // DDEML on a thread of its own: Excel never holds the window.
    win32::DdeThreadClient dde(ddeTransactions(process, files));
    win32::DdemlSource ddeSource;

    win32::MainWindow view(form);
    if (const DWORD error = view.creationError(); error != 0) {
        std::fprintf(stderr,
                     "orvo-dde-excel: cannot create the window (Windows error %lu); the program "
                     "needs a desktop to run on.\n",
                     static_cast<unsigned long>(error));
        return 1;
    }
    win32::Win32WindowServices window(view, kApplicationName);
    win32::Win32Shell shell(view.handle(), view.handleOf(form.pichook), view.icon());

    // Before the plug-in: its modules enable and disable timers until they are gone.
    win32::Win32Timers timers(form);
    Plugin plugin(form, {tcpip, tcpipListen, dde, ddeSource, shell, window, files, process});
    view.onUnload = [&plugin] { plugin.unload(); };

    const shell::StartupResult started = plugin.start();
    if (started.outcome == shell::StartupOutcome::Refused) {
        MessageBoxA(nullptr, started.refusal.c_str(), kApplicationName, MB_OK | MB_ICONERROR);
        return 2;
    }
    if (!started.runsOn()) return 0;
    // The instance's configuration folder, beside its settings; what start-up said waits
    // until now, so a copy that ends at once writes nothing.
    programLog.openIn(kConfigFolder + form.AFF_INSTANCE.caption());

    timers.start();
    return win32::runLoop();
}
