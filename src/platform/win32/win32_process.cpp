/*
 * Gives the process its Windows side: the arguments after the program's name, the check for
 * another running copy, the local time, and lines on standard error. The constructor creates or
 * opens a mutex named after the user, and its handle stays open until the destructor closes it, so
 * a copy started meanwhile finds the name taken. Because the name holds the user name and lives in
 * the session's namespace, only copies of the same user in the same session count.
 */
#include "platform/win32/win32_process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvo::platform::win32 {

std::string argumentsOf(const std::string& commandLine) {
    std::size_t at = 0;
    // A quoted program name ends at its closing quote, even with blanks inside: `"C:\a b\x.exe"
    // -k` gives "-k". With no closing quote the whole line is the name and the result is empty.
    if (!commandLine.empty() && commandLine[0] == '"') {
        const std::size_t closing = commandLine.find('"', 1);
        at = closing == std::string::npos ? commandLine.size() : closing + 1;
    } else {
        // An unquoted name ends at the first blank: `x.exe -k` finds the blank at 5, skips it and
        // gives "-k". A line with no blank is all name, so the result is empty.
        at = commandLine.find_first_of(" \t");
        if (at == std::string::npos) at = commandLine.size();
    }
    at = commandLine.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : commandLine.substr(at);
}

std::string Win32Process::defaultMutexName() {
    char user[257] = {};
    DWORD size = sizeof user;
    // When the user name cannot be read, the name ends with the prefix alone, which every such
    // copy shares.
    if (!GetUserNameA(user, &size)) user[0] = '\0';
    // A backslash would name another namespace.
    std::string name = user;
    for (char& c : name) {
        if (c == '\\') c = '_';
    }
    return "Local\\orvo-dde-excel-" + name;
}

Win32Process::Win32Process(const std::string& mutexName) {
    mutex_ = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    // A mutex that someone else holds under that name but this user cannot open also
    // means another copy runs.
    const DWORD error = GetLastError();
    anotherCopyAtStart_ =
        error == ERROR_ALREADY_EXISTS || (mutex_ == nullptr && error == ERROR_ACCESS_DENIED);
}

Win32Process::~Win32Process() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

std::string Win32Process::commandLine() const {
    return argumentsOf(GetCommandLineA());
}

void Win32Process::endNow(int status) {
    std::fflush(nullptr);
    // `_Exit` runs no destructors and no atexit handlers, so the C streams are flushed first or
    // their buffered output would be lost.
    std::_Exit(status);
}

std::tm Win32Process::localTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

void Win32Process::reportLine(std::string_view line) {
    std::fprintf(stderr, "orvo-dde-excel: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace orvo::platform::win32
