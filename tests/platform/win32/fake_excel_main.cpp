// orvo-fake-excel: plays Excel for the end-to-end test. Serves one workbook topic and
// "System" and writes every conversation opened, poke and command to a log file, one line
// each, after a first line "READY". Ends by itself after a number of seconds, so that it
// never outlives a test.
// While the file given with --busy-while exists, every poke and command is answered busy.
// When the file given with --hang-file appears, holding a number of seconds, the program
// removes it and hangs that long: it answers no message ("HANG" before, "AWAKE" after).
// With --poke-ms each poke takes that long; with --macro N:MS the Nth command runs its
// macro MS milliseconds before it is answered (N:MS:busy answers it busy, N:MS:never never).
//
//   orvo-fake-excel --topic "C:\Orvo\[Book1.xls]Sheet1" --log C:\fake-excel.log [--seconds 120]
//                   [--busy-while C:\Orvo\busy] [--hang-file C:\Orvo\hang] [--poke-ms 60]
//                   [--macro 3:4500 ...]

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

// "N:MS", "N:MS:busy" or "N:MS:never"; false when it is none of them.
bool addMacro(const std::string& text, orvo::test::FakeExcel::Options& options) {
    using Macro = orvo::test::FakeExcel::Macro;
    unsigned number = 0;
    unsigned long runMs = 0;
    char answer[8] = {};
    const int read = std::sscanf(text.c_str(), "%u:%lu:%7s", &number, &runMs, answer);
    if (read < 2 || number == 0) return false;
    Macro macro{static_cast<DWORD>(runMs), Macro::Answer::Done};
    const std::string how = read == 3 ? answer : "";
    if (how == "busy")
        macro.answer = Macro::Answer::Busy;
    else if (how == "never")
        macro.answer = Macro::Answer::Never;
    else if (!how.empty())
        return false;
    options.macros[number] = macro;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    orvo::test::FakeExcel::Options options;
    std::string logPath;
    unsigned seconds = 120;
    bool understood = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--topic") options.workbookTopic = argv[i + 1];
        if (name == "--log") logPath = argv[i + 1];
        if (name == "--busy-while") options.busyWhile = argv[i + 1];
        if (name == "--hang-file") hangFile = argv[i + 1];
        if (name == "--seconds")
            seconds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        if (name == "--poke-ms")
            options.pokeMs = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
        if (name == "--macro") understood = addMacro(argv[i + 1], options) && understood;
    }
    if (options.workbookTopic.empty() || logPath.empty() || !understood) {
        std::fputs(
            "usage: orvo-fake-excel --topic TOPIC --log FILE [--seconds N] [--busy-while FILE]\n"
            "                       [--hang-file FILE] [--poke-ms MS] [--macro "
            "N:MS[:busy|never]]\n",
            stderr);
        return 2;
    }
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    if (log == nullptr) return 1;
    report = [log](const std::string& line) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    };
    orvo::test::FakeExcel excel(options, report);
    if (!excel.start()) return 1;
    report("READY");
    SetTimer(nullptr, 0, seconds * 1000, &timeIsUp);
    if (!hangFile.empty()) SetTimer(nullptr, 0, 100, &hangWhenAsked);
    const int status = orvo::platform::win32::runLoop();
    std::fclose(log);
    return status;
}
