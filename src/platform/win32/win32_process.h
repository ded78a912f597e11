#pragma once
// The process on Windows: its command line, the copies running in this user's session,
// the local time, and ending at once.

#include <string>

#include "platform/process.h"

namespace orvo::platform::win32 {

class Win32Process final : public Process {
  public:
    // The name of the mutex that every running copy holds: in the session's own
    // namespace ("Local\"), named after the user.
    static std::string defaultMutexName();

    // Joins the running copies at once through the named mutex, so that copies started
    // later see this one.
    explicit Win32Process(const std::string& mutexName = defaultMutexName());
    ~Win32Process() override;
    Win32Process(const Win32Process&) = delete;
    Win32Process& operator=(const Win32Process&) = delete;

    // The arguments after the program's name, as the process received them.
    std::string commandLine() const override;
    // Whether another copy was running when this one started.
    bool anotherCopyRunning() override { return anotherCopyAtStart_; }
    // A program started from a console, or with its standard error redirected, shows it.
    void tellUser(const std::string& line) override;
    [[noreturn]] void endNow(int status) override;
    std::tm localTime() const override;
    // On standard error, when the program has one.
    void reportLine(std::string_view line) override;
    // The log is kept by log::LoggedProcess around this process; alone, it keeps none.
    void logLine(std::string_view) override {}

  private:
    void* mutex_ = nullptr;
    bool anotherCopyAtStart_ = false;
};

// The arguments of a command line: what follows the program's name (quoted or not) and
// the blanks after it.
std::string argumentsOf(const std::string& commandLine);

}  // namespace orvo::platform::win32
