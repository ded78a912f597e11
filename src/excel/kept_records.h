#pragma once
// A record on its way to the sheet, as built at reception, and its line in the file of
// records that wait for the sheet.
//
// One line per record, ended by LF; fields separated by TAB: the kind ("P" for the pokes
// of one record, "X" for a command), the link topic, the row, the column, the data (the
// cell text or the command), then the range item of each notation tried, in order. In a
// field, "\" is written "\\", TAB "\t", LF "\n" and CR "\r". A last line without its LF
// was cut short by an ending program and is not read.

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

    friend bool operator==(const KeptRecord&, const KeptRecord&) = default;
};

// The record as one line of the file, LF included.
std::string keptLine(const KeptRecord& record);

// The records of a file's text, in order; lines that are cut short or do not read as a
// record are left out.
std::vector<KeptRecord> readKeptRecords(std::string_view text);

}  // namespace orvo::excel
