#pragma once
// Excel's row-and-column cell notation in the user's language, the range item that
// names the cells of one record, and the order in which a record's items are poked.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "excel/dde_link.h"
#include "excel/kept_records.h"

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

// Under "All" a record carries the range item of each built-in notation, in the settings'
// order, and the sheet takes the one of its language. The item of the notation the sheet
// took last goes first; the others only once the sheet refused it, in the settings' order.
// So a sheet that keeps its language gets one poke per record, and one restarted in
// another language still gets every record, in its turn: the items tried after a refusal
// land before those of any record refused after it.
class NotationOrder {
  public:
    // Told of the pokes added after a refusal, before they go.
    using MoreCalls = std::function<void(std::size_t)>;

    // Pokes the record's data into its items over `link`, aimed at the record's topic.
    // `answered` runs once per poke; the record must stay in place until the last one.
    void poke(DdeLink& link, const KeptRecord& record, MoreCalls more, Completion answered);

    // Of a record of `count` items, the one that goes first.
    std::size_t first(std::size_t count) const { return first_ < count ? first_ : 0; }

  private:
    void pokeItem(DdeLink& link, const KeptRecord& record, std::size_t index, Completion done);

    std::size_t first_ = 0;  // the item the sheet took last, by its place in a record
};

}  // namespace orvo::excel
