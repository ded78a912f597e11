#include "excel/row_cursor.h"

#include <utility>

#include "core/text.h"
#include "excel/dde_status.h"

namespace orvo::excel {
namespace {

double value(const TextBox& field) {
    return valueOf(field.text());
}

// Limits of the rows and of the column, as numbers and as the texts that replace a value
// out of range.
constexpr double kLowest = 1;
constexpr double kHighest = 65536;
constexpr const char* kLowestText = "1";
constexpr const char* kHighestText = "65536";

}  // namespace

RowCursor::RowCursor(F_MAIN& form) : form_(form) {
    for (TextBox* field :
         {&form.INP_MIN_ROW, &form.INP_MAX_ROW, &form.INP_THE_COL, &form.INP_CUR_ROW}) {
        field->onLostFocus.connect([this] { CHECK_ROW_LIMITS(); });
    }
    form.B_RES_CURROW.onClick.connect([this] { resetToFirstRow(); });
    form.AFF_DDE_STATUS.onChange.connect([this] { statusChanged(); });
}

void RowCursor::CHECK_ROW_LIMITS() {
    TextBox& first = form_.INP_MIN_ROW;
    TextBox& last = form_.INP_MAX_ROW;
    TextBox& column = form_.INP_THE_COL;
    TextBox& current = form_.INP_CUR_ROW;

    if (value(first) < kLowest) first.setText(kLowestText);
    if (value(first) > kHighest) first.setText(kHighestText);
    if (value(last) > kHighest) last.setText(kHighestText);
    if (value(last) < kLowest) last.setText(kLowestText);
    if (value(column) > kHighest) column.setText(kHighestText);
    if (value(column) < kLowest) column.setText(kLowestText);
    if (value(first) > value(current)) current.setText(first.text());
    if (value(last) < value(current)) current.setText(first.text());
}

void RowCursor::NEXT_ROW() {
    form_.INP_CUR_ROW.setText(decimalText(value(form_.INP_CUR_ROW) + 1));
    CHECK_ROW_LIMITS();
}

void RowCursor::resetToFirstRow() {
    form_.INP_CUR_ROW.setText(form_.INP_MIN_ROW.text());
}

// A sheet that was busy or slow comes back to rows it was writing: only a sheet found
// again after it could not be reached (or a target edited) starts from the first row.
void RowCursor::statusChanged() {
    const std::string& word = form_.AFF_DDE_STATUS.caption();
    if (!status::sheetIsThere(word)) {
        sheetLost_ = true;
    } else if (word == status::kConnect && std::exchange(sheetLost_, false) &&
               form_.SW_RESET_ON_CONNECT.value() == 1) {
        resetToFirstRow();
    }
}

}  // namespace orvo::excel
