#pragma once
// Excel's row-and-column cell notation in the user's language, and the range item that
// names the cells of one record.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvo::excel {

// Options of SW_LANGUE.
namespace language {
inline constexpr int kAll = 0;
inline constexpr int kEnglish = 1;
inline constexpr int kFrench = 2;
inline constexpr int kDeutch = 3;
inline constexpr int kGerman = 4;
inline constexpr int kOther = 5;
}  // namespace language

// The letter written before the row number and the one before the column number; each
// is one character, or empty.
struct Notation {
    std::string row;
    std::string column;
    friend bool operator==(const Notation&, const Notation&) = default;
};

// The notation of English, French, "Deutch" or German (options 1 to 4).
Notation builtInNotation(int language);

// The notation of "Other": the initials of the user's words, upper-cased; an empty word
// gives an empty letter.
Notation otherNotation(std::string_view rowWord, std::string_view columnWord);

// The last column of a record's range: the value of the column text plus the TAB count.
std::string lastColumn(std::string_view column, std::size_t tabs);

// P r Q c ":" P r Q last; row and column go in exactly as given.
std::string rangeItem(const Notation& notation, std::string_view row, std::string_view column,
                      std::string_view last);

}  // namespace orvo::excel
