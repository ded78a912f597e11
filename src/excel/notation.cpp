/*
 * Gives the letters of each notation and builds the range item a record is poked into. It pokes a
 * record's items over a shared link: the item the sheet accepted last goes first, and the others
 * go only when that one is refused.
 */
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
    // Column "3" with two TABs in the data gives the value 5, so the record fills columns 3 to 5.
    return decimalText(static_cast<double>(tabs) + valueOf(column));
}

std::string rangeItem(const Notation& notation, std::string_view row, std::string_view column,
                      std::string_view last) {
    std::string item;
    item.reserve(2 * (notation.row.size() + row.size() + notation.column.size()) + column.size() +
                 last.size() + 1);
    // English, row "4", column "3" and last "5" give "R4C3:R4C5".
    item.append(notation.row).append(row).append(notation.column).append(column);
    item.push_back(':');
    item.append(notation.row).append(row).append(notation.column).append(last);
    return item;
}

void NotationOrder::poke(DdeLink& link, const KeptRecord& record, MoreCalls more,
                         Completion answered) {
    const std::size_t count = record.items.size();
    if (count == 0) return;
    const std::size_t tried = first(count);
    auto afterFirst = [this, &link, &record, count, tried, more = std::move(more),
                       answered](DdeOutcome outcome) {
        // Only a refusal sends the other items, and `more` is told of them first. Each of them
        // answers too, so a record of n items gets n answers after a refusal and one otherwise.
        if (outcome == DdeOutcome::Refused && count > 1) {
            more(count - 1);
            for (std::size_t index = 0; index < count; ++index) {
                if (index != tried) pokeItem(link, record, index, answered);
            }
        }
        // Where answers come inside the calls, this one may end the record.
        answered(outcome);
    };
    pokeItem(link, record, tried, std::move(afterFirst));
}

// The link is shared: each poke aims it and sets its item and data anew.
void NotationOrder::pokeItem(DdeLink& link, const KeptRecord& record, std::size_t index,
                             Completion done) {
    link.aim(record.topic);
    link.setCaption(record.data);
    link.setLinkItem(record.items[index]);
    link.LinkPoke([this, index, done = std::move(done)](DdeOutcome outcome) {
        // Any accepted item becomes the first for the next record; when several are accepted, the
        // last answer to arrive sets it.
        if (outcome == DdeOutcome::Accepted) first_ = index;
        done(outcome);
    });
}

}  // namespace orvo::excel
