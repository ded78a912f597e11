#include "excel/kept_records.h"

namespace orvo::excel {
namespace {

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

bool readLine(std::string_view line, KeptRecord& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        std::string field;
        if (!unescape(line.substr(start, tab == std::string_view::npos ? tab : tab - start), field))
            return false;
        fields.push_back(std::move(field));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() < 5) return false;
    if (fields[0] == "P" && fields.size() > 5) {
        record.kind = KeptRecord::Kind::Poke;
    } else if (fields[0] == "X" && fields.size() == 5) {
        record.kind = KeptRecord::Kind::Execute;
    } else {
        return false;
    }
    record.topic = std::move(fields[1]);
    record.row = std::move(fields[2]);
    record.column = std::move(fields[3]);
    record.data = std::move(fields[4]);
    record.items.assign(std::make_move_iterator(fields.begin() + 5),
                        std::make_move_iterator(fields.end()));
    return true;
}

}  // namespace

std::string keptLine(const KeptRecord& record) {
    std::string line = record.kind == KeptRecord::Kind::Poke ? "P" : "X";
    line.reserve(record.data.size() + record.topic.size() + 64);
    for (const std::string* field : {&record.topic, &record.row, &record.column, &record.data}) {
        line.push_back('\t');
        appendEscaped(line, *field);
    }
    for (const std::string& item : record.items) {
        line.push_back('\t');
        appendEscaped(line, item);
    }
    line.push_back('\n');
    return line;
}

std::vector<KeptRecord> readKeptRecords(std::string_view text) {
    std::vector<KeptRecord> records;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         start = end + 1, end = text.find('\n', start)) {
        KeptRecord record;
        if (readLine(text.substr(start, end - start), record)) records.push_back(std::move(record));
    }
    return records;
}

}  // namespace orvo::excel
