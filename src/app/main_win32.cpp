// orvo-dde-excel.exe: the plug-in on Windows. Builds the window model, the native window
// and the Windows platform, and the behaviour, then runs the message loop.

#include <windows.h>

#include <clocale>

#include "core/f_main.h"
#include "platform/win32/ddeml_client.h"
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

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace orvo;
    namespace win32 = platform::win32;
    // The user's short date format for the date column; numbers keep the "." separator.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    F_MAIN form;
    win32::Win32Process process;
    win32::Win32Files files;
    win32::Win32SocketControl tcpip;
    win32::Win32SocketControl tcpipListen;
    win32::DdemlClient dde;
    win32::DdemlSource ddeSource;

    win32::MainWindow view(form);
    win32::Win32WindowServices window(view, kApplicationName);
    win32::Win32Shell shell(view.handle(), view.handleOf(form.pichook), view.icon());

    Plugin plugin(form, {tcpip, tcpipListen, dde, ddeSource, shell, window, files, process});
    view.onUnload = [&plugin] { plugin.unload(); };

    const shell::StartupResult started = plugin.start();
    if (started.outcome == shell::StartupOutcome::Refused) {
        MessageBoxA(nullptr, started.refusal.c_str(), kApplicationName, MB_OK | MB_ICONERROR);
        return 2;
    }
    if (!started.runsOn()) return 0;

    win32::Win32Timers timers(form);
    timers.start();
    return win32::runLoop();
}
