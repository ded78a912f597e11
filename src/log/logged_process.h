#pragma once
// The system's process with the program's log: what it says on standard error goes to
// the log too, and the log takes the lines meant for it alone.

#include "log/log.h"
#include "platform/process.h"

namespace orvo::log {

class LoggedProcess final : public platform::Process {
  public:
    LoggedProcess(platform::Process& process, Log& log) : process_(process), log_(log) {}

    std::string commandLine() const override { return process_.commandLine(); }
    bool anotherCopyRunning() override { return process_.anotherCopyRunning(); }
    void tellUser(const std::string& line) override;
    void endNow(int status) override { process_.endNow(status); }
    std::tm localTime() const override { return process_.localTime(); }
    void reportLine(std::string_view line) override;
    void logLine(std::string_view line) override { log_.add(line); }

  private:
    platform::Process& process_;
    Log& log_;
};

}  // namespace orvo::log
