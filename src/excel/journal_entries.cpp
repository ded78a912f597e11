/*
 * Frames and checks the journal's entry lines. entryLine builds a header of kind, number and
 * payload length, then a CRC-32 over that header and the payload, then the payload. EntryReader
 * takes a journal in pieces of any size, cuts it at line ends, and passes on only the lines whose
 * fields, length and check all agree; it counts every other line as damaged. crc32 can be chained,
 * so the check of a header followed by its payload is one CRC over both. readAll pulls a held file
 * through a reader a megabyte at a time.
 */
#include "excel/journal_entries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orvo::excel::journal {
namespace {

// Table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are
// taken at a time, each looked up independently of the others ("slicing by 8").
constexpr auto kCrcTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Builds table 0 bit by bit with the reflected CRC-32 polynomial; each later table shifts
        // the one before it by one more zero byte.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    }
    return tables;
}();

// The trailing '\0' ends the string_view that line() searches, so the NUL itself never counts as a
// kind.
constexpr char kKinds[] = {kRecord, kAnswered, kMacroHandedOver, kMacroNotRun, '\0'};

std::string header(char kind, std::uint64_t number, std::size_t length) {
    std::string text(1, kind);
    text += ' ';
    text += std::to_string(number);
    text += ' ';
    text += std::to_string(length);
    text += ' ';
    return text;
}

// A decimal number ended by a space, read from the front of `text`, written as entryLine
// writes it: no leading zero.
bool readNumber(std::string_view& text, std::uint64_t& value) {
    // from_chars into an unsigned value takes no sign. The digits must be followed by a space
    // inside `text`, so "12" at the very end of the text fails while "12 " passes.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() || end == text.data() + text.size() ||
        *end != ' ')
        return false;
    // A lone "0" passes but "05" fails, so that exactly one spelling of each number is accepted.
    if (text[0] == '0' && end - text.data() > 1) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    const auto& t = kCrcTables;
    // The CRC is inverted on the way in and on the way out, which lets crc32(b, crc32(a)) equal
    // crc32 of a followed by b.
    crc = ~crc;
    if constexpr (std::endian::native == std::endian::little) {
        for (; bytes.size() >= 8; bytes.remove_prefix(8)) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data(), sizeof word);
            // On a little-endian machine the running CRC lands on the first four bytes of the
            // word. Those four bytes go through tables 7 to 4 and the last four through tables 3
            // to 0.
            word ^= crc;
            crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
                  t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^
                  t[2][(word >> 40) & 0xFF] ^ t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
        }
    }
    // The fewer than eight bytes that are left go one at a time through table 0.
    for (const char c : bytes)
        crc = t[0][(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string entryLine(char kind, std::uint64_t number, std::string_view payload) {
    std::string line = header(kind, number, payload.size());
    char check[10];
    // The buffer holds 8 lowercase hex digits, a space and the NUL. The check chains the header's
    // CRC into the payload's CRC.
    std::snprintf(check, sizeof check, "%08x ", static_cast<unsigned>(crc32(payload, crc32(line))));
    line.reserve(line.size() + 10 + payload.size());
    line += check;
    line += payload;
    line += '\n';
    return line;
}

std::string answeredLine(std::uint64_t first, std::uint64_t last) {
    return entryLine(kAnswered, first, std::to_string(last));
}

std::uint64_t answeredUpTo(const Entry& entry) {
    std::uint64_t last = 0;
    const auto [end, error] =
        std::from_chars(entry.payload.data(), entry.payload.data() + entry.payload.size(), last);
    // The payload must be all digits and must not name a number below the entry's own. For "A 5 1
    // <check> 9" the result is 9; for a payload of 3 it is 0.
    const bool whole = error == std::errc{} && end == entry.payload.data() + entry.payload.size();
    return whole && last >= entry.number ? last : 0;
}

void EntryReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            if (!skipping_) pending_.append(bytes);
            // Once the unfinished line grows past kMaxLine it is dropped. The rest of it is
            // skipped up to its line end, and that line counts as one damaged line.
            if (pending_.size() > kMaxLine) {
                pending_.clear();
                skipping_ = true;
            }
            offset_ += bytes.size();
            return;
        }
        // offset_ moves past this line before line() runs, so intactEnd_ gets the offset just
        // after the line's end.
        offset_ += end + 1;
        if (skipping_) {
            skipping_ = false;
            ++damaged_;
        } else if (pending_.empty()) {
            line(bytes.substr(0, end));
        } else {
            pending_.append(bytes.substr(0, end));
            const std::string whole = std::move(pending_);
            pending_.clear();
            line(whole);
        }
        bytes.remove_prefix(end + 1);
    }
}

void EntryReader::line(std::string_view text) {
    const std::string_view whole = text;
    Entry entry{};
    std::uint64_t length = 0;
    if (text.size() < 2 || text[1] != ' ' ||
        std::string_view(kKinds).find(text[0]) == std::string_view::npos) {
        ++damaged_;
        return;
    }
    entry.kind = text[0];
    text.remove_prefix(2);
    if (!readNumber(text, entry.number) || !readNumber(text, length) || text.size() < 9 ||
        text[8] != ' ' || text.size() - 9 != length) {
        ++damaged_;
        return;
    }
    std::uint32_t check = 0;
    // from_chars would also take uppercase hex, but entryLine writes only lowercase. This check
    // makes the reader accept only what the writer produces.
    const bool lowerHex = std::all_of(text.begin(), text.begin() + 8, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    const auto [end, error] = std::from_chars(text.data(), text.data() + 8, check, 16);
    entry.payload = text.substr(9);
    // `covered` is the header up to the check, "<kind> <number> <length> ", which is the same text
    // entryLine passed to crc32.
    const std::string_view covered = whole.substr(0, whole.size() - text.size());
    if (!lowerHex || error != std::errc{} || end != text.data() + 8 ||
        check != crc32(entry.payload, crc32(covered))) {
        ++damaged_;
        return;
    }
    intactEnd_ = offset_;
    take_(entry);
}

bool readAll(platform::HeldFile& file, EntryReader& reader, const std::function<bool()>& enough) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    // `enough` is asked before each read; a null `enough` reads up to an empty piece, which marks
    // the file's end.
    for (std::uint64_t offset = 0; !enough || !enough();) {
        const std::optional<std::string> piece = file.read(offset, kPiece);
        if (!piece) return false;
        if (piece->empty()) return true;
        reader.feed(*piece);
        offset += piece->size();
    }
    return true;
}

}  // namespace orvo::excel::journal
