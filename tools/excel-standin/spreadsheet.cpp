#include "spreadsheet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "core/text.h"
#include "platform/linux/drive_mapping.h"

namespace orvo::standin {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

bool isSystem(std::string_view topic) {
    return equalsNoCase(topic, "System");
}

// Control characters shown as escapes, the rest as the terminal spells it.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return platform::localSpelling(out);
}

// The parts of the text between separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The macro name of [RUN("name")], RUN in any case.
std::optional<std::string> macroOf(std::string_view command) {
    constexpr std::string_view open = "[RUN(\"", close = "\")]";
    if (command.size() <= open.size() + close.size() ||
        !equalsNoCase(command.substr(0, open.size()), open) ||
        command.substr(command.size() - close.size()) != close) {
        return std::nullopt;
    }
    return std::string(command.substr(open.size(), command.size() - open.size() - close.size()));
}

}  // namespace

std::optional<Notation> notationOf(std::string_view language) {
    if (equalsNoCase(language, "english")) return Notation{'R', 'C'};
    if (equalsNoCase(language, "french")) return Notation{'L', 'C'};
    if (equalsNoCase(language, "deutch")) return Notation{'R', 'K'};
    if (equalsNoCase(language, "german")) return Notation{'Z', 'S'};
    return std::nullopt;
}

std::optional<CellRange> rangeOf(std::string_view item, Notation notation) {
    // <row letter><digits><column letter><digits>
    auto cell = [&](std::string_view text) -> std::optional<std::pair<int, int>> {
        std::size_t i = 0;
        auto letter = [&](char expected) {
            const bool found = i < text.size() && toUpper(text.substr(i, 1))[0] == expected;
            i += found ? 1 : 0;
            return found;
        };
        auto number = [&](int limit) -> std::optional<int> {
            int value = 0;
            const auto [end, problem] =
                std::from_chars(text.data() + i, text.data() + text.size(), value);
            if (problem != std::errc() || end == text.data() + i || value < 1 || value > limit)
                return std::nullopt;
            i = static_cast<std::size_t>(end - text.data());
            return value;
        };
        if (!letter(notation.row)) return std::nullopt;
        const auto row = number(kMaxRow);
        if (!row || !letter(notation.column)) return std::nullopt;
        const auto column = number(kMaxColumn);
        if (!column || i != text.size()) return std::nullopt;
        return std::pair{*row, *column};
    };
    const std::size_t colon = item.find(':');
    const auto first = cell(item.substr(0, colon));
    const auto last = colon == std::string_view::npos ? first : cell(item.substr(colon + 1));
    if (!first || !last) return std::nullopt;
    return CellRange{std::min(first->first, last->first), std::min(first->second, last->second),
                     std::max(first->first, last->first), std::max(first->second, last->second)};
}

Spreadsheet::Spreadsheet(std::vector<Workbook> workbooks, SpreadsheetSettings settings,
                         std::ostream& out)
    : workbooks_(std::move(workbooks)), settings_(std::move(settings)), out_(out) {}

void Spreadsheet::report(const std::string& line) {
    out_ << line << '\n' << std::flush;
}

std::optional<Spreadsheet::Target> Spreadsheet::targetOf(const std::string& topic) {
    const std::string key = toUpper(topic);
    if (const auto known = targets_.find(key); known != targets_.end()) return known->second;
    const std::optional<Target> target = findTarget(topic);
    if (target) targets_.emplace(key, *target);  // the workbooks and their folders stay put
    return target;
}

std::optional<Spreadsheet::Target> Spreadsheet::findTarget(std::string_view topic) {
    // [folder]"[" name "]" sheet; a folder may itself hold brackets, a name cannot.
    const std::size_t open = topic.rfind('[');
    const std::size_t close = topic.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const std::string_view folder = topic.substr(0, open);
    const std::string name = platform::localSpelling(topic.substr(open + 1, close - open - 1));
    const std::string sheetName = platform::localSpelling(topic.substr(close + 1));

    for (Workbook& workbook : workbooks_) {
        if (!equalsNoCase(workbook.path().filename().string(), name)) continue;
        std::error_code error;
        if (!folder.empty() && !fs::equivalent(platform::mapWindowsPath(folder),
                                               workbook.path().parent_path(), error)) {
            continue;
        }
        for (Workbook::Sheet& sheet : workbook.sheets()) {
            if (equalsNoCase(sheet.name, sheetName)) return Target{&workbook, &sheet};
        }
    }
    return std::nullopt;
}

bool Spreadsheet::initiate(const std::string& topic) {
    return isSystem(topic) || targetOf(topic).has_value();
}

bool Spreadsheet::poke(const std::string& topic, const std::string& item, const std::string& data) {
    const std::optional<Target> target = isSystem(topic) ? std::nullopt : targetOf(topic);
    const std::optional<CellRange> range = rangeOf(item, settings_.notation);
    const bool accepted = target && range;
    if (settings_.verbose) {
        report("POKE " + printable(topic) + " " + printable(item) + " " + printable(data) +
               (accepted ? " accepted" : " refused"));
    }
    if (!accepted) return false;
    fill(*target, *range, data);
    if (onChanged) onChanged();
    return true;
}

void Spreadsheet::fill(const Target& target, const CellRange& range, const std::string& data) {
    std::string_view text = data;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);  // a closing line break ends no row
    int row = range.firstRow;
    for (std::string_view line : split(text, '\n')) {
        if (row > range.lastRow) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int column = range.firstColumn;
        for (std::string_view value : split(line, '\t')) {
            if (column > range.lastColumn) break;
            target.workbook->setCell(*target.sheet, row, column++, std::string(value));
        }
        ++row;
    }
}

bool Spreadsheet::execute(const std::string& topic, const std::string& command) {
    if (!isSystem(topic)) return false;
    if (const std::optional<std::string> macro = macroOf(command)) {
        const bool known =
            settings_.anyMacro ||
            std::any_of(settings_.macros.begin(), settings_.macros.end(),
                        [&](const std::string& name) { return equalsNoCase(name, *macro); });
        report("RUN " + printable(*macro) + (known ? "" : " (unknown macro, refused)"));
        return known;
    }
    if (equalsNoCase(command, "[SAVE()]")) return saveChanged();
    if (settings_.verbose) report("EXECUTE " + printable(command) + " refused");
    return false;
}

bool Spreadsheet::saveChanged() {
    bool saved = true;
    for (Workbook& workbook : workbooks_) {
        std::string error;
        if (workbook.changed() && !workbook.save(error)) {
            std::cerr << error << std::endl;
            saved = false;
        }
    }
    return saved;
}

}  // namespace orvo::standin
