#include "excel/notation.h"

#include "core/text.h"

namespace orvo::excel {

Notation builtInNotation(int language) {
    switch (language) {
        case language::kFrench:
            return {"L", "C"};
        case language::kDeutch:
            return {"R", "K"};
        case language::kGerman:
            return {"Z", "S"};
        default:
            return {"R", "C"};
    }
}

Notation otherNotation(std::string_view rowWord, std::string_view columnWord) {
    return {toUpper(rowWord.substr(0, 1)), toUpper(columnWord.substr(0, 1))};
}

std::string lastColumn(std::string_view column, std::size_t tabs) {
    return decimalText(static_cast<double>(tabs) + valueOf(column));
}

std::string rangeItem(const Notation& notation, std::string_view row, std::string_view column,
                      std::string_view last) {
    std::string item;
    item.reserve(2 * (notation.row.size() + row.size() + notation.column.size()) + column.size() +
                 last.size() + 1);
    item.append(notation.row).append(row).append(notation.column).append(column);
    item.push_back(':');
    item.append(notation.row).append(row).append(notation.column).append(last);
    return item;
}

}  // namespace orvo::excel
