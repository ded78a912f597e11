// orvo-fake-excel: plays Excel for the end-to-end test. Serves one workbook topic and
// "System" and writes every conversation opened, poke and command to a log file, one line
// each, after a first line "READY". Ends by itself after a number of seconds, so that it
// never outlives a test.
// While the file given with --busy-while exists, every poke and command is answered busy.
// When the file given with --hang-file appears, holding a number of seconds, the program
// removes it and hangs that long: it answers no message ("HANG" before, "AWAKE" after).
//
//   orvo-fake-excel --topic "C:\Orvo\[Book1.xls]Sheet1" --log C:\fake-excel.log [--seconds 120]
//                   [--busy-while C:\Orvo\busy] [--hang-file C:\Orvo\hang]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "fake_excel.h"
#include "platform/win32/message_loop.h"

namespace {

std::string hangFile;
std::function<void(const std::string&)> report;

void CALLBACK timeIsUp(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(0);
}

// Looks for the hang file; the thread stops here, as a program that hangs does.
void CALLBACK hangWhenAsked(HWND, UINT, UINT_PTR, DWORD) {
    std::FILE* file = std::fopen(hangFile.c_str(), "rb");
    if (file == nullptr) return;
    unsigned seconds = 0;
    const bool read = std::fscanf(file, "%u", &seconds) == 1;
    std::fclose(file);
    if (!read) return;  // still being written
    DeleteFileA(hangFile.c_str());
    report("HANG " + std::to_string(seconds));
    Sleep(seconds * 1000);
    report("AWAKE");
}

}  // namespace

int main(int argc, char** argv) {
    std::string topic;
    std::string logPath;
    std::string busyWhile;
    unsigned seconds = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--topic") topic = argv[i + 1];
        if (name == "--log") logPath = argv[i + 1];
        if (name == "--busy-while") busyWhile = argv[i + 1];
        if (name == "--hang-file") hangFile = argv[i + 1];
        if (name == "--seconds")
            seconds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    if (topic.empty() || logPath.empty()) {
        std::fputs(
            "usage: orvo-fake-excel --topic TOPIC --log FILE [--seconds N] [--busy-while FILE]\n"
            "                       [--hang-file FILE]\n",
            stderr);
        return 2;
    }
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    if (log == nullptr) return 1;
    report = [log](const std::string& line) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    };
    orvo::test::FakeExcel excel({topic, 'R', 'C', busyWhile}, report);
    if (!excel.start()) return 1;
    report("READY");
    SetTimer(nullptr, 0, seconds * 1000, &timeIsUp);
    if (!hangFile.empty()) SetTimer(nullptr, 0, 100, &hangWhenAsked);
    const int status = orvo::platform::win32::runLoop();
    std::fclose(log);
    return status;
}
