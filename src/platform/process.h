#pragma once
// The process: its command line, the test for another running copy, the clock, ending at
// once, and the lines it leaves for its user.

#include <ctime>
#include <string>
#include <string_view>

namespace orvo::platform {

class Process {
  public:
    virtual ~Process() = default;

    // The command-line arguments as one text.
    virtual std::string commandLine() const = 0;
    // True when another copy of this program is running for the same user.
    virtual bool anotherCopyRunning() = 0;
    // Writes one line on standard error, for a user who started the program from a terminal.
    virtual void tellUser(const std::string& line) = 0;
    // Ends the process at once: no further handler runs. A test double returns instead;
    // callers return straight after calling it.
    virtual void endNow(int status) = 0;
    // The local date and time now.
    virtual std::tm localTime() const = 0;
    // Writes one line about the program's state where its user can read it later: on
    // standard error and in the log; the line end is added.
    virtual void reportLine(std::string_view line) = 0;
    // Writes one line in the log alone: an event worth finding afterwards that a terminal
    // need not show.
    virtual void logLine(std::string_view line) = 0;
};

}  // namespace orvo::platform
