/*
 * Turns kept records into the payload of a journal entry and back again, reads the waiting file of
 * the program's earlier version, estimates the memory a record takes, and builds short texts for
 * counts and row lists. A payload is the kind letter, then six fixed fields, then the items of a
 * Poke, joined by tabs. Escaping keeps tabs and line ends out of every field, so a payload always
 * fits on one journal line. RowList gathers rows into runs of consecutive numbers, shows up to
 * kShownRuns runs and counts the rows that do not fit.
 */
#include "excel/kept_records.h"

#include <cstdint>

namespace orvo::excel {
namespace {

constexpr std::size_t kFixedFields = 7;  // kind, topic, row, column, data, macro, received

// Tabs separate fields and a line end would end the journal line, so both are written as escapes.
// Backslash is escaped so that unescape can undo every escape.
void appendEscaped(std::string& line, std::string_view field) {
    for (const char c : field) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line.push_back(c);
        }
    }
}

// False for a "\" before anything but the four escaped characters, or at the end.
bool unescape(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        // A backslash as the field's last character has nothing to escape, so the field is
        // refused.
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                return false;
        }
    }
    return true;
}

// Whether row `next` is the one after row `row`: both plain numbers.
bool follows(const std::string& row, const std::string& next) {
    // With at most 18 digits a value stays below 10^18, so adding 1 to it cannot overflow. For
    // example "9" and "10" follow one another, while "a" or an empty row never follows anything.
    constexpr std::size_t kDigits = 18;  // well within 64 bits
    const auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
        if (text.empty() || text.size() > kDigits) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    };
    const auto first = number(row);
    const auto second = number(next);
    return first && second && *second == *first + 1;
}

}  // namespace

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + plural(count, one, many);
}

void RowList::add(const std::string& row) {
    ++count_;
    // A run is extended only while no row has gone unshown. After that, the runs shown stay as
    // they were and later rows only add to the count. For example, rows 3, 4, 5 and 9 give the
    // runs 3 to 5 and 9.
    if (!runs_.empty() && unshown_ == 0 && follows(runs_.back().last, row)) {
        runs_.back().last = row;
    } else if (runs_.size() < kShownRuns) {
        runs_.push_back({row, row});
    } else {
        ++unshown_;
    }
}

std::string RowList::text() const {
    std::vector<std::string> parts;
    for (const Run& run : runs_) {
        // A run of two consecutive rows is listed as two rows rather than written "3 to 4". With
        // runs 3 to 5, 9, 12 to 13 and 2 rows unshown, the parts are "3 to 5", "9", "12", "13" and
        // "2 more", joined as "..., 13 and 2 more".
        if (run.first == run.last || follows(run.first, run.last)) {
            parts.push_back(run.first);
            if (run.first != run.last) parts.push_back(run.last);
        } else {
            parts.push_back(run.first + " to " + run.last);
        }
    }
    if (unshown_ > 0) parts.push_back(std::to_string(unshown_) + " more");
    // count_ includes the unshown rows, so the prefix is chosen by plural for every row added.
    std::string text(plural(count_, "row ", "rows "));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

std::string recordPayload(const KeptRecord& record) {
    // Every kind other than Poke is written as "X".
    std::string line = record.kind == KeptRecord::Kind::Poke ? "P" : "X";
    line.reserve(record.data.size() + record.topic.size() + record.macro.size() + 64);
    for (const std::string* field : {&record.topic, &record.row, &record.column, &record.data,
                                     &record.macro, &record.received}) {
        line.push_back('\t');
        appendEscaped(line, *field);
    }
    for (const std::string& item : record.items) {
        line.push_back('\t');
        appendEscaped(line, item);
    }
    return line;
}

std::size_t memoryCost(const KeptRecord& record) {
    // Each string past the small-string buffer is a heap block with its own overhead; the
    // record sits in a map node and its lane's queue beside the delivery's bookkeeping.
    constexpr std::size_t kBlock = 32;
    constexpr std::size_t kBookkeeping = 256;
    std::size_t cost = sizeof(KeptRecord) + kBookkeeping;
    for (const std::string* field : {&record.topic, &record.row, &record.column, &record.data,
                                     &record.macro, &record.received})
        cost += field->capacity() + kBlock;
    for (const std::string& item : record.items)
        cost += sizeof(std::string) + item.capacity() + kBlock;
    return cost;
}

static std::optional<std::vector<std::string>> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        std::string field;
        // One bad escape refuses the whole line. An empty line gives one empty field, and a
        // trailing tab gives an empty last field.
        if (!unescape(line.substr(start, tab == std::string_view::npos ? tab : tab - start), field))
            return std::nullopt;
        fields.push_back(std::move(field));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::optional<KeptRecord> readRecordPayload(std::string_view payload) {
    std::optional<std::vector<std::string>> split = splitFields(payload);
    if (!split || split->size() < kFixedFields) return std::nullopt;
    std::vector<std::string>& fields = *split;
    KeptRecord record;
    // A Poke needs at least one item after the seven fixed fields. An Execute must have exactly
    // seven fields and an empty macro; anything else is refused.
    if (fields[0] == "P" && fields.size() > kFixedFields) {
        record.kind = KeptRecord::Kind::Poke;
    } else if (fields[0] == "X" && fields.size() == kFixedFields && fields[5].empty()) {
        record.kind = KeptRecord::Kind::Execute;
    } else {
        return std::nullopt;
    }
    record.topic = std::move(fields[1]);
    record.row = std::move(fields[2]);
    record.column = std::move(fields[3]);
    record.data = std::move(fields[4]);
    record.macro = std::move(fields[5]);
    record.received = std::move(fields[6]);
    record.items.assign(std::make_move_iterator(fields.begin() + kFixedFields),
                        std::make_move_iterator(fields.end()));
    return record;
}

std::vector<KeptRecord> readEarlierWaitingFile(std::string_view text) {
    constexpr std::size_t kEarlierFields = 5;  // kind, topic, row, column, data; items follow
    std::vector<KeptRecord> records;
    // A last line with no line end after it is never read. A line that cannot be split, or has too
    // few fields or an unknown kind, is passed over without notice.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        const std::optional<std::vector<std::string>> fields = splitFields(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (!fields || fields->size() < kEarlierFields) continue;
        const std::vector<std::string>& f = *fields;
        if (f[0] == "P" && f.size() > kEarlierFields) {
            // The earlier file had no macro or time received, so both are left empty here.
            records.push_back({KeptRecord::Kind::Poke,
                               f[1],
                               f[2],
                               f[3],
                               f[4],
                               {f.begin() + kEarlierFields, f.end()},
                               {},
                               {}});
        } else if (f[0] == "X" && f.size() == kEarlierFields) {
            // The macro of the record before it, or a command of its own.
            if (!records.empty() && records.back().kind == KeptRecord::Kind::Poke &&
                records.back().macro.empty()) {
                // The command is taken from the fifth field. For example, "P\tT\t3\t2\tv\ti"
                // followed by "X\tT\t\t\tm" gives one Poke whose macro is "m".
                records.back().macro = f[4];
            } else {
                // A command that stands alone keeps only its topic and the fifth field as its
                // data; row and column are left empty.
                records.push_back({KeptRecord::Kind::Execute, f[1], {}, {}, f[4], {}, {}, {}});
            }
        }
    }
    return records;
}

}  // namespace orvo::excel
