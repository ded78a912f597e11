#pragma once
// What a spreadsheet program that plays "Excel" reads from its DDE clients: workbook
// topics "folder\[Book.xlsx]Sheet", the "System" topic, row-and-column range items in the
// notation of one language, the command [RUN("macro")] and text pasted into a range.
// Texts are 8-bit; names compare without regard to case, as DDE does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::spreadsheet_dde {

// The size of Excel's sheets.
inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;

// The letters written before the row and the column number: R and C in English.
struct Notation {
    char row, column;
};
// "english", "french", "deutch" or "german", in any case.
std::optional<Notation> notationOf(std::string_view language);

// A block of cells, numbered from 1.
struct CellRange {
    int firstRow, firstColumn, lastRow, lastColumn;

    int rows() const { return lastRow - firstRow + 1; }
    int columns() const { return lastColumn - firstColumn + 1; }
};
// "R5C1:R5C3" or "R5C1" in the notation; letters in either case. nullopt for anything
// else or beyond the sheet's size.
std::optional<CellRange> rangeOf(std::string_view item, Notation notation);

// A workbook topic: an optional folder, the workbook's file name and a sheet name.
struct WorkbookTopic {
    std::string folder;  // as written, may be empty
    std::string name;
    std::string sheet;
};
// "[Book.xlsx]Sheet1" or "C:\Data\[Book.xlsx]Sheet1"; a folder may itself hold brackets,
// a name cannot. nullopt without the brackets around a name.
std::optional<WorkbookTopic> workbookTopicOf(std::string_view topic);

bool isSystemTopic(std::string_view topic);

// The macro name of [RUN("name")], RUN in any case; nullopt for any other command.
std::optional<std::string> macroOf(std::string_view command);

// True when the text, blanks aside, is a decimal number such as "12", "-0.5" or "1e3";
// `value` then holds it.
bool numberIn(std::string_view text, double& value);

// A date or a time of day as the plug-in writes them beside a record: the date in the
// locale's form (strftime's %x), the time as %H:%M:%S. Excel's paste turns such texts
// into date and time values; so does a spreadsheet that plays it.
struct Moment {
    enum class Kind { Date, Time } kind;
    // A date counts days from 1899-12-30, the spreadsheet's day 0; a time is the fraction
    // of a day.
    double value;
};
// nullopt unless the text, read and written back in the same form, is exactly itself.
std::optional<Moment> momentIn(std::string_view text);
// The day of a date of the Gregorian calendar, counted from 1899-12-30.
long spreadsheetDay(long year, long month, long day);

// The spreadsheet number format that shows a date as the locale's %x writes it ("MM/DD/YY"
// in the C locale); nullopt when that form holds fields other than the day, the month
// and the year.
std::optional<std::string> dateFormatCode();
inline constexpr const char* kTimeFormatCode = "HH:MM:SS";

// Text pasted into `range`, as cell texts row by row: TAB separates the cells of a row, a
// line break (LF or CR LF) the rows, and a closing line break ends no row. What does not
// fit into the range is dropped; the range's cells beyond the text are not part of it.
std::vector<std::vector<std::string_view>> pastedRows(std::string_view data,
                                                      const CellRange& range);

}  // namespace orvo::spreadsheet_dde
