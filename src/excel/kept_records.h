#pragma once
// A record on its way to the sheet, as built at reception: its pokes, the macro command
// that follows it, and when it came. Its payload is the record's text form in the journal
// and in the file of records set aside.
//
// Payload: fields separated by TAB: the kind ("P" for a record's pokes, "X" for a command
// alone), the link topic, the row, the column, the data (the cell text, or the command),
// the macro command that follows a record (empty for none), the time received, then the
// range item of each notation tried, in order. In a field, "\" is written "\\", TAB "\t",
// LF "\n" and CR "\r", so a payload never holds a line end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::excel {

struct KeptRecord {
    enum class Kind { Poke, Execute };
    Kind kind = Kind::Poke;
    std::string topic;               // "Excel|..." as the link set-up takes it
    std::string row, column;         // pokes only: the texts the record was built with
    std::string data;                // the cell text, or the command
    std::vector<std::string> items;  // pokes only: the range items, one per notation tried
    std::string macro;               // pokes only: the command that runs once the record is in
    std::string received;            // "YYYY-MM-DD HH:MM:SS", local time

    // The command this record sends: its macro, or the command it is.
    const std::string& command() const { return kind == Kind::Execute ? data : macro; }

    friend bool operator==(const KeptRecord&, const KeptRecord&) = default;
};

std::string recordPayload(const KeptRecord& record);
// What the record costs in memory while it waits, bookkeeping included.
std::size_t memoryCost(const KeptRecord& record);
// nullopt for a payload that does not read as a record.
std::optional<KeptRecord> readRecordPayload(std::string_view payload);

// Words that fit a count: `one` for 1, else `many`; counted() puts the count before them
// ("1 record", "2 records").
inline const char* plural(std::size_t count, const char* one, const char* many) {
    return count == 1 ? one : many;
}
std::string counted(std::size_t count, const char* one, const char* many);

// The rows of records, as a line on standard error names them: "row 4", "rows 4 to 6 and
// 9". Past a dozen runs of rows, the rest is only counted: "... and 40 more".
class RowList {
  public:
    void add(const std::string& row);
    std::size_t size() const { return count_; }
    std::string text() const;

  private:
    static constexpr std::size_t kShownRuns = 12;
    struct Run {
        std::string first, last;
    };
    std::vector<Run> runs_;
    std::size_t count_ = 0;
    std::size_t unshown_ = 0;  // records past the runs shown
};

// The records of a waiting file written by the program's previous version: one line per
// record in the payload's form without the macro and time fields, its macro command on a
// line of its own ("X") after it. Lines cut short or unreadable are left out.
std::vector<KeptRecord> readEarlierWaitingFile(std::string_view text);

}  // namespace orvo::excel
