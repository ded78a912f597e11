#pragma once
// What the notification icon says about the line: the host, the records received today and
// the last one, the records waiting for the sheet and the error that stands in the way.
// Its tip is a few short lines within the shell's 127 characters; its marks are drawn over
// the icon.

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace orvo::shell {

// What stands in the way of the line, one at a time per kind.
enum class LineError { Port, Sheet, Journal };

class LineStatus {
  public:
    void hostConnected(std::string address) { host_ = std::move(address); }
    void hostGone() { host_.clear(); }
    // A record taken from the host, for `row`, at `now`; the day's count starts again at
    // the first record of a new day.
    void recordReceived(const std::string& row, const std::tm& now);
    void setWaiting(std::size_t count) { waiting_ = count; }
    // Raises the error of a kind with its text, or ends it (an empty text). The tip names
    // the one raised last of those that stand.
    void setError(LineError kind, std::string text);

    platform::TrayMarks marks() const;
    // The tip at `now`, the program's name and `instance` (its suffix, "_Line2") first.
    std::string tip(const std::string& instance, const std::tm& now) const;

  private:
    std::string host_;
    std::size_t receivedToday_ = 0;  // on the day of the last record
    bool received_ = false;
    std::tm last_{};  // when the last record came; formatted only for the tip
    std::string lastRow_;
    std::size_t waiting_ = 0;
    struct Standing {
        LineError kind;
        std::string text;
    };
    std::vector<Standing> errors_;  // oldest first
};

// Lines within `limit` characters once joined by "\n": while they are longer, the longest
// is cut, no shorter than the next longest, and ends with "...". The lines after the first
// are cut down to 20 characters before the first, which names the program and instance, is.
std::string fitLines(std::vector<std::string> lines, std::size_t limit);

}  // namespace orvo::shell
