#include "config/row_position_file.h"

#include <algorithm>

#include "config/text_lines.h"
#include "core/text.h"

namespace orvo::config {
namespace {

// The rows of a sheet, and the most characters of a row that the field takes.
constexpr double kFirstSheetRow = 1;
constexpr double kLastSheetRow = 65536;
constexpr std::size_t kRowDigits = 5;

double rowWithinTheSheet(const TextBox& field) {
    return std::clamp(valueOf(field.text()), kFirstSheetRow, kLastSheetRow);
}

}  // namespace

RowPositionFile::RowPositionFile(F_MAIN& form, platform::Files& files, platform::Process& process)
    : form_(form), files_(files), process_(process) {
    form_.INP_CUR_ROW.onChange.connect([this] { write(); });
}

std::string RowPositionFile::fileName() const {
    const std::string& name = form_.INP_EXCEL_NAME.tag();
    if (name.size() < 4) return "C:\\PalisadeHostDDE.POS";
    return form_.INP_EXCEL_PATH.tag() + name.substr(0, name.size() - 4) + ".POS";
}

void RowPositionFile::read() {
    std::string row = "1";
    const std::string file = fileName();
    const auto text = files_.readFile(file);
    const auto lines = text ? splitLines(*text) : std::vector<std::string>();
    // A row that the sheet would refuse, or one outside the range, would lose the next
    // record or write it where the user does not expect it.
    if (!lines.empty() && isRowOfTheRange(lines.front())) {
        row = lines.front();
    } else if (!lines.empty()) {
        row = firstRowOfTheRange();
        process_.reportLine(file + ": its first line is no row from " + row + " to " +
                            decimalText(rowWithinTheSheet(form_.INP_MAX_ROW)) +
                            "; the next record goes to row " + row + ".");
    }
    // When this changes the field, its change handling writes the value just read back.
    form_.INP_CUR_ROW.setText(row);
}

bool RowPositionFile::isRowOfTheRange(const std::string& line) const {
    if (line.empty() || line.size() > kRowDigits ||
        !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const double row = valueOf(line);
    return row >= rowWithinTheSheet(form_.INP_MIN_ROW) &&
           row <= rowWithinTheSheet(form_.INP_MAX_ROW);
}

std::string RowPositionFile::firstRowOfTheRange() const {
    return decimalText(rowWithinTheSheet(form_.INP_MIN_ROW));
}

void RowPositionFile::write() {
    // One small write in place, after every record. A program killed mid-write leaves
    // the old row or the new one as the first line, which is all that the read takes.
    files_.overwriteFile(fileName(), form_.INP_CUR_ROW.text() + "\r\n");
}

}  // namespace orvo::config
