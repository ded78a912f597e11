#pragma once
// The program's log: one line per event, stamped with the local date and time, in a file
// of the instance's configuration folder, so that a user can see afterwards what the
// program met (the host coming and going, the port, rejected records, the spreadsheet).
//
// - Lines said before the folder is known (early start-up) wait in memory, up to a bound,
//   and are written once it is; a copy that ends before then writes nothing.
// - The file is rotated by size: before a write would take it past its limit it becomes
//   .log.1 (the former .log.1 becomes .log.2, and so on) and a new one starts, so the log
//   never holds more than a few files of at most that size.
// - A write that fails never stops the program: the line is tried once more when the next
//   line comes, then counted as lost, and the count is written once writes succeed again.
// - Each line is one line: control bytes are escaped and a long text is cut.
//
// The sizes are counted by this copy; two copies of the same instance share the files and
// each rotates by what it wrote itself.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orvo::log {

inline constexpr const char* kLogFileName = "orvo-dde-excel.log";

struct Limits {
    std::uint64_t fileBytes = 1024 * 1024;  // a file never grows past this
    int files = 3;                          // .log, .log.1, .log.2
    std::size_t waitingLines = 200;         // kept in memory until the folder is known
    std::size_t textBytes = 1000;           // of one line's text; the rest is cut
};

// How lines are written: the text's encoding and the line end of the system's text files.
struct TextFormat {
    bool utf8 = false;  // the program's Windows-1252 text as UTF-8
    const char* lineEnd = "\r\n";
};
inline constexpr TextFormat kLinuxText{true, "\n"};
inline constexpr TextFormat kWindowsText{false, "\r\n"};

// "YYYY-MM-DD HH:MM:SS".
std::string timeStamp(const std::tm& time);

// The text with every control byte written as an escape (\r, \n, \t, \xNN), so that it
// stays on one line.
std::string oneLine(std::string_view text);

class Log {
  public:
    using Clock = std::function<std::tm()>;

    Log(platform::Files& files, Clock clock, TextFormat format = {}, Limits limits = {});
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // One line with the date and time now.
    void add(std::string_view text);
    // From now on the lines go to the log file in `folder` (a Windows path); those said
    // before are written first.
    void openIn(const std::string& folder);
    // The log file; empty until openIn.
    const std::string& path() const { return path_; }

    // Told once each time writing starts to fail, with the file's path; not again until a
    // write has succeeded.
    std::function<void(const std::string& path)> onWriteFailing;

  private:
    std::string line(std::string_view text) const;
    void write(const std::string& line);
    bool append(const std::string& bytes);
    bool rotate();
    std::string rotatedPath(int number) const;

    platform::Files& files_;
    Clock clock_;
    TextFormat format_;
    Limits limits_;
    std::string path_;
    std::uint64_t size_ = 0;           // bytes this copy knows the file holds
    std::deque<std::string> waiting_;  // lines said before the folder was known
    std::size_t droppedWaiting_ = 0;   // past the bound of waiting_
    std::string retry_;                // the line whose write failed once
    std::size_t lost_ = 0;             // lines given up and not yet told in the file
    bool failing_ = false;
};

}  // namespace orvo::log
