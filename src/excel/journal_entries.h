#pragma once
// The entries of the journal of records on their way to the sheet: one line each,
//
//     <kind> <number> <length> <check> <payload>LF
//
// kind "R": a record, numbered in the order received, its payload the record's (a payload
// never holds a line end); kind "A": the records from <number> to the payload's number
// were answered by the sheet (or set aside), so they are not sent again; kind "M": the
// macro command of record <number> was handed to the sheet, which may run it even when its
// answer is never seen, so it is never sent again; kind "N": the sheet answered that it did
// not run it after all (busy, not reachable), so it goes again. <length> counts
// the payload's bytes; <check> is the CRC-32 of everything before it on the line and of the
// payload, as 8 hex digits. A line torn by a crash, cut short by a full disk or damaged in
// any other way fails its length or its check and is never read as an entry.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orvo::excel::journal {

constexpr char kRecord = 'R';
constexpr char kAnswered = 'A';
constexpr char kMacroHandedOver = 'M';
constexpr char kMacroNotRun = 'N';
// Longer lines are damage: no record is this long (records are bounded at reception).
constexpr std::size_t kMaxLine = std::size_t{8} << 20;

struct Entry {
    char kind;
    std::uint64_t number;
    std::string_view payload;
};

std::string entryLine(char kind, std::uint64_t number, std::string_view payload);
// The answer entry for the records first..last.
std::string answeredLine(std::uint64_t first, std::uint64_t last);
// The last number of an answer entry; 0 when its payload is not one.
std::uint64_t answeredUpTo(const Entry& entry);

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// Reads the entries of a journal fed in pieces of any size, in order.
class EntryReader {
  public:
    explicit EntryReader(std::function<void(const Entry&)> take) : take_(std::move(take)) {}

    void feed(std::string_view bytes);
    // The offset just past the last whole, intact entry: where appending may go on.
    std::uint64_t intactEnd() const { return intactEnd_; }
    // Lines that were not intact entries, a torn end included.
    std::size_t damaged() const { return damaged_ + (pending_.empty() && !skipping_ ? 0 : 1); }

  private:
    void line(std::string_view text);

    std::function<void(const Entry&)> take_;
    std::string pending_;    // the start of a line whose end has not come yet
    bool skipping_ = false;  // inside an overlong line
    std::uint64_t offset_ = 0;
    std::uint64_t intactEnd_ = 0;
    std::size_t damaged_ = 0;
};

// Feeds the file to the reader from its start, a piece at a time, to its end or until
// `enough` says so; false when reading failed.
bool readAll(platform::HeldFile& file, EntryReader& reader,
             const std::function<bool()>& enough = nullptr);

}  // namespace orvo::excel::journal
