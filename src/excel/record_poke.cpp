/*
 * Turns one incoming record into a KeptRecord for the delivery. The cell text gets the optional
 * date and time, and the TABs in that text set the last column of the range. One range item is
 * added for each notation the language options select.
 */
#include "excel/record_poke.h"

#include <algorithm>
#include <ctime>

#include "excel/excel_target.h"

namespace orvo::excel {
namespace {

void appendFormatted(std::string& text, const char* format, const std::tm& now) {
    char buffer[64];
    // strftime returns 0 when the text does not fit the 64 bytes, so nothing is appended then; %x
    // writes the date in the form of the current C locale.
    text.append(buffer, std::strftime(buffer, sizeof buffer, format, &now));
}

}  // namespace

void RecordPoke::POKE_RECORD(const std::string& row, const std::string& column,
                             std::string_view record, const std::string& macro) {
    KeptRecord poke{KeptRecord::Kind::Poke,
                    workbookLinkTopic(form_),
                    row,
                    column,
                    cellText(record),
                    {},
                    macro,
                    {}};
    // TABs are counted after the date and time are added, so each of those widens the range by one
    // column. For example, "a\tb" with both options on becomes three TABs, and the range runs from
    // the column to the column plus 3.
    const auto tabs =
        static_cast<std::size_t>(std::count(poke.data.begin(), poke.data.end(), '\t'));
    const std::string last = lastColumn(column, tabs);

    const OptionGroup& languages = form_.SW_LANGUE;
    for (int builtIn :
         {language::kEnglish, language::kFrench, language::kDeutch, language::kGerman}) {
        // Under "All" every built-in notation is added whatever else is selected, in the order
        // English, French, Deutch, German. "Other" is checked apart from them and comes last.
        if (languages.isSelected(language::kAll) || languages.isSelected(builtIn)) {
            poke.items.push_back(rangeItem(builtInNotation(builtIn), row, column, last));
        }
    }
    if (languages.isSelected(language::kOther)) {
        poke.items.push_back(rangeItem(otherNotation(form_.AFF_LANGUAGE_Other_Row.caption(),
                                                     form_.AFF_LANGUAGE_Other_Col.caption()),
                                       row, column, last));
    }
    delivery_.send(std::move(poke));
}

std::string RecordPoke::cellText(std::string_view record) const {
    // Each option counts as on only when its value is 1.
    const bool date = form_.SW_ADD_DATE.value() == 1;
    const bool time = form_.SW_ADD_TIME.value() == 1;
    std::string cell;
    cell.reserve(record.size() + 32);
    cell.append(record);
    if (!date && !time) return cell;

    // One reading of the clock for both, so that around midnight the date and the time
    // still name the same moment.
    const std::tm now = process_.localTime();
    if (date) {
        cell.push_back('\t');
        appendFormatted(cell, "%x", now);
    }
    if (time) {
        cell.push_back('\t');
        appendFormatted(cell, "%H:%M:%S", now);
    }
    return cell;
}

}  // namespace orvo::excel
