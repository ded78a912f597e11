/*
 * Gives the program its view of the process on Linux. The arguments, read from /proc/self/cmdline
 * or taken from argv, are joined into one text at construction and decoded into Windows-1252 only
 * when commandLine is asked. Constructing also joins the instance lock, and the answer of that one
 * join is what anotherCopyRunning returns. Messages go to standard error, flushed at once.
 */
#include "platform/linux/linux_process.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <iostream>

#include "core/windows1252.h"

namespace orvo::platform::linux {

namespace {

// Index 0, the program's name, is skipped: {"orvo", "a", "b"} gives "a b", and fewer than two
// arguments give "".
std::string joinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) line += ' ';
        line += arguments[i];
    }
    return line;
}

// The arguments the kernel keeps for the process, each ended by a NUL.
std::vector<std::string> argumentsAsStarted() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    // An unreadable file only warns; commandLine then returns "".
    if (arguments.empty()) {
        std::cerr << "orvo-dde-excel: cannot read the command line from /proc/self/cmdline\n";
    }
    return arguments;
}

// Text in the locale's encoding as Windows-1252. The C locale names no encoding: its
// bytes are taken as they are.
std::string windows1252FromLocale(std::string_view text) {
    const std::string_view codeset = ::nl_langinfo(CODESET);
    // The C locale reports its encoding under this name, so bytes above 0x7F keep their values.
    if (codeset == "ANSI_X3.4-1968") return std::string(text);
    if (codeset == "UTF-8") return windows1252FromUtf8(text, kUnrepresentable);
    std::string out;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        // A byte that starts no character (-1) or an unfinished one at the end (-2) becomes one
        // kUnrepresentable; the state is cleared and the next byte is tried.
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            out += kUnrepresentable;
            state = {};
            ++at;
            continue;
        }
        out += windows1252Of(static_cast<char32_t>(wide)).value_or(kUnrepresentable);
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace

LinuxProcess::LinuxProcess(std::string lockPath)
    : LinuxProcess(argumentsAsStarted(), std::move(lockPath)) {}

LinuxProcess::LinuxProcess(int argc, const char* const* argv, std::string lockPath)
    : LinuxProcess(argumentsOf(argc, argv), std::move(lockPath)) {}

// lock_ is declared before anotherCopyAtStart_, so join runs on a lock already built.
LinuxProcess::LinuxProcess(std::vector<std::string> arguments, std::string lockPath)
    : arguments_(joinArguments(arguments)),
      lock_(std::move(lockPath)),
      anotherCopyAtStart_(lock_.join()) {}

void LinuxProcess::tellUser(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string LinuxProcess::commandLine() const {
    return windows1252FromLocale(arguments_);
}

// _exit runs no destructors or exit handlers, so buffers are flushed here first; the kernel still
// drops the flock.
void LinuxProcess::endNow(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

std::tm LinuxProcess::localTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

void LinuxProcess::reportLine(std::string_view line) {
    std::fprintf(stderr, "orvo-dde-excel: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace orvo::platform::linux
