#pragma once
// The process on Linux: its arguments, the copies of the program running for this user,
// the local time, and ending at once.

#include <string>
#include <vector>

#include "platform/linux/instance_lock.h"
#include "platform/process.h"

namespace orvo::platform::linux {

class LinuxProcess final : public Process {
  public:
    // The arguments as the process was started with them (/proc/self/cmdline), before
    // QApplication took its own options (-style, -qwindowtitle, ...) out of argv. Joins
    // the running copies through the lock file at `lockPath` at once, so that copies
    // started later see this one.
    explicit LinuxProcess(std::string lockPath = InstanceLock::defaultPath());
    // `argv` as given.
    LinuxProcess(int argc, const char* const* argv,
                 std::string lockPath = InstanceLock::defaultPath());

    // The arguments after the program's name, joined by single blanks, decoded from the
    // locale's encoding into the program's Windows-1252. A character that Windows-1252
    // cannot represent becomes kUnrepresentable, which no instance name may hold.
    std::string commandLine() const override;
    // Whether another copy was running when this one started.
    bool anotherCopyRunning() override { return anotherCopyAtStart_; }
    void tellUser(const std::string& line) override;
    // Flushes standard output and error, then ends without running any further code.
    [[noreturn]] void endNow(int status) override;
    std::tm localTime() const override;
    // On standard error, after the program's name.
    void reportLine(std::string_view line) override;
    // The log is kept by log::LoggedProcess around this process; alone, it keeps none.
    void logLine(std::string_view) override {}

  private:
    LinuxProcess(std::vector<std::string> arguments, std::string lockPath);

    std::string arguments_;  // as the locale encodes them
    InstanceLock lock_;
    bool anotherCopyAtStart_;
};

}  // namespace orvo::platform::linux
