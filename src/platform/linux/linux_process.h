#pragma once
// The process on Linux: its arguments, the copies of the program running for this user,
// the local time, and ending at once.

#include <string>
#include <vector>

#include "platform/linux/instance_lock.h"
#include "platform/process.h"

namespace orvo::platform {

class LinuxProcess final : public Process {
  public:
    // `argv` as main() received it. Joins the running copies through the lock file at
    // `lockPath` at once, so that copies started later see this one.
    LinuxProcess(int argc, const char* const* argv,
                 std::string lockPath = InstanceLock::defaultPath());

    // The arguments after the program's name, joined by single blanks.
    std::string commandLine() const override { return commandLine_; }
    // Whether another copy was running when this one started.
    bool anotherCopyRunning() override { return anotherCopyAtStart_; }
    // Flushes standard output and error, then ends without running any further code.
    [[noreturn]] void endNow(int status) override;
    std::tm localTime() const override;
    // On standard error, after the program's name.
    void reportLine(std::string_view line) override;

  private:
    std::string commandLine_;
    InstanceLock lock_;
    bool anotherCopyAtStart_;
};

}  // namespace orvo::platform
