// orvo-window-ping: asks the program's window, found by its caption, to answer an empty
// message (WM_NULL) every 50 ms for a number of seconds, each time within 250 ms, as the
// shell does to tell a hung window. Prints "pings=N late=L slowest=MS"; exits 0 when every
// ping was answered in time, 1 when one was not, 2 when the window is not found.
//
//   orvo-window-ping CAPTION SECONDS

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvo-window-ping CAPTION SECONDS\n", stderr);
        return 2;
    }
    constexpr UINT kAnswerWithinMs = 250;
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) return 2;
    const ULONGLONG end = GetTickCount64() + std::strtoull(argv[2], nullptr, 10) * 1000;
    unsigned pings = 0;
    unsigned late = 0;
    ULONGLONG slowest = 0;
    while (GetTickCount64() < end) {
        const ULONGLONG sent = GetTickCount64();
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                  kAnswerWithinMs, &ignored) != 0;
        const ULONGLONG took = GetTickCount64() - sent;
        ++pings;
        if (!answered || took > kAnswerWithinMs) ++late;
        slowest = std::max(slowest, took);
        Sleep(50);
    }
    std::printf("pings=%u late=%u slowest=%llu\n", pings, late, slowest);
    return late == 0 ? 0 : 1;
}
