/*
 * Parses what DDE clients send a spreadsheet: notations, row-and-column ranges, workbook topics,
 * RUN commands, plain decimal numbers, locale dates, times of day and pasted text. The functions
 * keep no state of their own. momentIn and dateFormatCode read the current locale through
 * strptime, strftime and nl_langinfo. momentIn takes dates only when dateFormatCode can express
 * the locale's %x form. The views returned by split and pastedRows point into the caller's text.
 */
#include "spreadsheet_dde.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <system_error>
#include <utility>

#include "core/text.h"

namespace orvo::spreadsheet_dde {

namespace {

// Only spaces are trimmed, not tabs.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The parts of the text between separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // n separators give n+1 parts, and empty parts are kept: "a\t\tb" gives "a", "" and "b", and
    // an empty text gives one empty part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// <row letter><digits><column letter><digits>: the row and the column of one cell.
std::optional<std::pair<int, int>> cellOf(std::string_view text, Notation notation) {
    // i is the cursor shared by both lambdas. For example, "r5c12" in English reads R, 5, C and 12
    // and gives row 5, column 12.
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
        // No digits, overflow, or a value outside 1..limit is refused, so "R0C1" fails.
        if (problem != std::errc() || end == text.data() + i || value < 1 || value > limit)
            return std::nullopt;
        i = static_cast<std::size_t>(end - text.data());
        return value;
    };
    if (!letter(notation.row)) return std::nullopt;
    const auto row = number(kMaxRow);
    if (!row || !letter(notation.column)) return std::nullopt;
    const auto column = number(kMaxColumn);
    // Trailing text is refused: "R5C1x" fails.
    if (!column || i != text.size()) return std::nullopt;
    return std::pair{*row, *column};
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
    const std::size_t colon = item.find(':');
    // Without a colon, substr(0, npos) is the whole item, and the last cell is the first.
    const auto first = cellOf(item.substr(0, colon), notation);
    const auto last =
        colon == std::string_view::npos ? first : cellOf(item.substr(colon + 1), notation);
    if (!first || !last) return std::nullopt;
    // Ordering the corners makes "R5C3:R2C1" cover rows 2..5 and columns 1..3.
    return CellRange{std::min(first->first, last->first), std::min(first->second, last->second),
                     std::max(first->first, last->first), std::max(first->second, last->second)};
}

std::optional<WorkbookTopic> workbookTopicOf(std::string_view topic) {
    // Searching from the end lets the folder hold brackets: "C:\[x]\[Book.xlsx]Sheet1" gives
    // folder "C:\[x]\", name "Book.xlsx" and sheet "Sheet1".
    const std::size_t open = topic.rfind('[');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = topic.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    return WorkbookTopic{std::string(topic.substr(0, open)),
                         std::string(topic.substr(open + 1, close - open - 1)),
                         std::string(topic.substr(close + 1))};
}

bool isSystemTopic(std::string_view topic) {
    return equalsNoCase(topic, "System");
}

std::optional<std::string> macroOf(std::string_view command) {
    constexpr std::string_view open = "[RUN(\"", close = "\")]";
    // The name needs at least one character. The opening is matched in any case and the closing
    // exactly, so [run("Go")] gives "Go".
    if (command.size() <= open.size() + close.size() ||
        !equalsNoCase(command.substr(0, open.size()), open) ||
        command.substr(command.size() - close.size()) != close) {
        return std::nullopt;
    }
    return std::string(command.substr(open.size(), command.size() - open.size() - close.size()));
}

bool numberIn(std::string_view text, double& value) {
    text = trimBlanks(text);
    // The sign is skipped only to check the first real character, so "+-5" and "-inf" are refused.
    std::size_t start = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    // Only plain decimal notation: from_chars alone would also take "inf" and "nan".
    if (start >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.')) {
        return false;
    }
    // from_chars takes a leading '-' but not a '+', so only '+' is stepped over.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    const auto [end, problem] = std::from_chars(first, last, value, std::chars_format::general);
    // end == last refuses trailing text such as "12abc"; exponents such as "1e3" pass.
    return problem == std::errc() && end == last && std::isfinite(value);
}

namespace {

// The text read with `format` when writing the fields read gives the text back.
std::optional<std::tm> readExactly(std::string_view text, const char* format) {
    // The copy gives strptime the terminated string it needs. A day of 1 keeps a time-only read
    // valid for strftime.
    const std::string whole(text);
    std::tm fields{};
    fields.tm_mday = 1;
    const char* end = ::strptime(whole.c_str(), format, &fields);
    if (end == nullptr || *end != '\0') return std::nullopt;
    char written[64];
    const std::size_t length = std::strftime(written, sizeof written, format, &fields);
    // The round trip refuses lenient reads: strptime takes "1:2:3" for %H:%M:%S, but it writes
    // back "01:02:03". It also refuses output that does not fit in 64 bytes.
    if (length == 0 || std::string_view(written, length) != text) return std::nullopt;
    return fields;
}

}  // namespace

long spreadsheetDay(long year, long month, long day) {
    // January and February count in the previous year, so the leap day ends the year; era uses
    // floor division for negative years.
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    constexpr long kDayZero = 693899;  // 1899-12-30, counted as above from 0000-03-01
    // For example, 1900-03-01 gives era 4, yearOfEra 300, dayOfYear 0 and dayOfEra 109572, so
    // 584388 + 109572 - 693899 = 61.
    return era * 146097 + dayOfEra - kDayZero;
}

std::optional<Moment> momentIn(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    if (const auto time = readExactly(text, "%H:%M:%S")) {
        const int seconds = time->tm_hour * 3600 + time->tm_min * 60 + time->tm_sec;
        // "12:00:00" gives 0.5. strptime accepts seconds up to 61, so "23:59:60" reaches 86400 and
        // is refused here.
        if (seconds < 86400) return Moment{Moment::Kind::Time, seconds / 86400.0};
    }
    if (!dateFormatCode()) return std::nullopt;
    if (const auto date = readExactly(text, "%x")) {
        // tm_year counts from 1900 and tm_mon from 0.
        const long day = spreadsheetDay(date->tm_year + 1900L, date->tm_mon + 1L, date->tm_mday);
        return Moment{Moment::Kind::Date, static_cast<double>(day)};
    }
    return std::nullopt;
}

std::optional<std::string> dateFormatCode() {
    // D_FMT is the %x form of the current LC_TIME locale; for example "%m/%d/%y" becomes
    // "MM/DD/YY".
    const std::string form = ::nl_langinfo(D_FMT);
    std::string code;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] != '%') {
            // A literal letter, digit, double quote or backslash outside a field makes the form
            // unusable; any other character is copied unchanged.
            if (std::isalnum(static_cast<unsigned char>(form[i])) || form[i] == '"' ||
                form[i] == '\\')
                return std::nullopt;
            code += form[i];
            continue;
        }
        // A lone trailing % is refused.
        if (++i == form.size()) return std::nullopt;
        switch (form[i]) {
            case 'd':
                code += "DD";
                break;
            case 'm':
                code += "MM";
                break;
            case 'y':
                code += "YY";
                break;
            case 'Y':
                code += "YYYY";
                break;
            default:
                return std::nullopt;
        }
    }
    return code;
}

std::vector<std::vector<std::string_view>> pastedRows(std::string_view data,
                                                      const CellRange& range) {
    // Only one closing line break is dropped, so "a\tb\n" is one row and "a\n\n" is two.
    if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
    std::vector<std::vector<std::string_view>> rows;
    for (std::string_view line : split(data, '\n')) {
        // Lines beyond the range's height are dropped; empty data still gives one row with one
        // empty cell.
        if (static_cast<int>(rows.size()) == range.rows()) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> cells = split(line, '\t');
        // Cells beyond the range's width are cut off; shorter rows stay short.
        if (static_cast<int>(cells.size()) > range.columns())
            cells.resize(static_cast<std::size_t>(range.columns()));
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace orvo::spreadsheet_dde
