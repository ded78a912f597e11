/*
 * Serves the click on the waiting count. A dialog lists the delivery's waiting records beside a
 * searchable history of delivered and set-aside records, and the user's choice goes back to the
 * delivery as try now, set aside or send again. Records sent again go through the delivery like
 * new ones. When their macros are dropped, each copy's macro is noted under its payload without
 * the time, so the history gets the copy back with its macro once it is delivered. found_ ties the
 * numbers of the history rows shown to their records and is emptied when the dialog closes.
 */
#include "excel/waiting_list.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "core/text.h"
#include "excel/excel_target.h"

namespace orvo::excel {

namespace {

// Characters of a record's text the history shows; the view elides what does not fit.
constexpr std::size_t kHistoryText = 200;

std::vector<platform::WaitingListRow> rowsOf(const std::vector<Delivery::WaitingRecord>& records) {
    std::vector<platform::WaitingListRow> rows;
    rows.reserve(records.size());
    for (const Delivery::WaitingRecord& record : records) {
        rows.push_back({record.number, record.target, record.row, record.received, record.reason,
                        record.text});
    }
    return rows;
}

std::optional<std::uint64_t> rowNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts only a text made wholly of decimal digits: "12" gives 12, while "", "12a", " 12",
    // "-1" or a number past 64 bits give nothing.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// The target as the waiting list shows it: the workbook's topic, without the application.
std::string shownTarget(const std::string& topic) {
    // rfind at position 0 tests for the prefix: "Excel|Book.xls" shows as "Book.xls", and any
    // other topic shows whole.
    return topic.rfind("Excel|", 0) == 0 ? topic.substr(6) : topic;
}

// One line of the list: control characters shown as spaces, a long text cut.
std::string listedText(const std::string& data) {
    std::string text = data.substr(0, kHistoryText);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    // The dots are added only when something was cut, so a text of exactly 200 characters shows
    // whole. The cast keeps bytes from 0x80 up, and only TAB, LF and the other codes below 0x20
    // become spaces.
    return data.size() > kHistoryText ? text + "..." : text;
}

// A filter read once: its rows as numbers. A bound that is no number matches nothing.
class Matcher {
  public:
    explicit Matcher(const platform::HistoryFilter& filter) : filter_(filter) {
        // A bound that is given but not all digits makes every record fail rather than being
        // ignored.
        valid_ = bound(filter.firstRow, first_) && bound(filter.lastRow, last_);
    }

    bool matches(const std::string& row, const std::string& time) const {
        if (!valid_) return false;
        // With neither bound set, rows are not read at all, so a record whose row is not a number
        // still matches.
        if (first_ || last_) {
            const std::optional<std::uint64_t> number = rowNumber(row);
            if (!number || (first_ && *number < *first_) || (last_ && *number > *last_))
                return false;
        }
        // Times compare as text, which orders "YYYY-MM-DD HH:MM:SS" correctly.
        if (!filter_.from.empty() && time < filter_.from) return false;
        // `to` compares only as many characters as it holds, so a `to` that holds only a date
        // takes in the whole of that day.
        return filter_.to.empty() || time.compare(0, filter_.to.size(), filter_.to) <= 0;
    }

  private:
    static bool bound(const std::string& text, std::optional<std::uint64_t>& value) {
        if (text.empty()) return true;
        value = rowNumber(text);
        return value.has_value();
    }

    // Refers to the caller's filter, so a Matcher must not outlive it.
    const platform::HistoryFilter& filter_;
    std::optional<std::uint64_t> first_, last_;
    bool valid_ = false;
};

// A copy sent again, as the delivery hands it back: received anew.
std::string copyKey(KeptRecord record) {
    // A copy sent again is received anew, so the time is cleared to make the key the same whatever
    // time the delivered copy carries; the caller's record is untouched because it is taken by
    // value.
    record.received.clear();
    return recordPayload(record);
}

struct Found {
    DeliveredRecord record;
    const std::string& time() const {
        // Delivered records sort by their delivery time, and set-aside ones, which have none, by
        // their reception time.
        return record.delivered.empty() ? record.record.received : record.delivered;
    }
};

}  // namespace

WaitingList::WaitingList(F_MAIN& form, Delivery& delivery, History& history,
                         platform::WindowServices& window, platform::Process& process,
                         platform::Files& files, std::function<bool()> settingsOpen,
                         std::function<std::string()> setAsidePath)
    : form_(form),
      delivery_(delivery),
      history_(history),
      window_(window),
      process_(process),
      files_(files),
      settingsOpen_(std::move(settingsOpen)),
      setAsidePath_(std::move(setAsidePath)) {
    form.AFF_DDE_WAITING.onClick.connect([this] { show(); });
    delivery.onDelivered.connect([this](const KeptRecord& record) { delivered(record); });
}

void WaitingList::delivered(const KeptRecord& record) {
    // A record that still carries a macro, or any record when no copy is noted, goes to the
    // history as it is.
    if (withoutMacros_.empty() || !record.macro.empty()) return history_.add(record);
    // A multimap, so identical copies sent twice each get a note, and each delivery takes one of
    // them.
    const auto copy = withoutMacros_.find(copyKey(record));
    if (copy == withoutMacros_.end()) return history_.add(record);
    KeptRecord whole = record;
    whole.macro = copy->second;
    withoutMacros_.erase(copy);
    history_.add(whole);
}

bool WaitingList::anythingToShow() {
    return !history_.empty() || files_.fileExists(setAsidePath_());
}

void WaitingList::show() {
    const std::vector<Delivery::WaitingRecord> records = delivery_.waitingRecords();
    // The dialog shows when anything waits, anything was delivered, or the set-aside file merely
    // exists.
    if (records.empty() && !anythingToShow()) return;
    // The settings state at opening decides what the dialog offers; setAside and sendAgainFound
    // read it again before acting.
    const bool settingsOpen = settingsOpen_();
    const platform::HistoryView history{
        [this](const platform::HistoryFilter& filter) { return findHistory(filter); },
        settingsOpen};
    const platform::WaitingListChoice choice =
        window_.waitingListDialog(rowsOf(records), settingsOpen, history);
    switch (choice.action) {
        case platform::WaitingListAction::TryNow:
            delivery_.tryNow();
            break;
        case platform::WaitingListAction::SetAside:
            setAside(choice.numbers);
            break;
        case platform::WaitingListAction::SendAgain:
            sendAgainFound(choice.numbers, choice.withMacros);
            break;
        case platform::WaitingListAction::Close:
            break;
    }
    // The numbers shown lose their meaning with the dialog, so found_ is emptied.
    found_.clear();
}

platform::HistoryRows WaitingList::findHistory(const platform::HistoryFilter& filter) {
    const Matcher matcher(filter);
    platform::HistoryRows result;
    // Only the newest matches are kept while the files are read.
    std::deque<Found> kept;
    const auto keep = [&](DeliveredRecord&& record) {
        Found found{std::move(record)};
        if (!matcher.matches(found.record.record.row, found.time())) return;
        kept.push_back(std::move(found));
        // With kShownHistory at 2000, the 2001st match pushes out the front one and raises `more`
        // to 1.
        if (kept.size() > kShownHistory) {
            kept.pop_front();
            ++result.more;
        }
    };
    history_.visit(keep);
    for (KeptRecord& record : readSetAsideFile(files_, setAsidePath_()))
        keep(DeliveredRecord{std::move(record), {}});
    // stable_sort keeps reading order among equal times, so history records come before set-aside
    // ones.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Found& a, const Found& b) { return a.time() < b.time(); });
    while (kept.size() > kShownHistory) {
        kept.pop_front();
        ++result.more;
    }
    found_.clear();
    for (Found& found : kept) {
        const KeptRecord& record = found.record.record;
        // A row's number is its index in found_, which sendAgainFound checks against
        // found_.size().
        result.rows.push_back({found_.size(), shownTarget(record.topic), record.row,
                               record.received, found.record.delivered, record.macro,
                               listedText(record.data)});
        found_.push_back(std::move(found.record.record));
    }
    return result;
}

std::size_t WaitingList::sendAgainRows(std::uint64_t firstRow, std::uint64_t lastRow,
                                       bool withMacros) {
    // Topics compare upper-cased, so a workbook name differing only in case still matches.
    const std::string workbook = toUpper(workbookLinkTopic(form_));
    // The latest record of each row, with its place in the history.
    std::map<std::uint64_t, std::pair<std::size_t, KeptRecord>> latest;
    std::size_t place = 0;
    history_.visit([&](DeliveredRecord&& delivered) {
        // `place` counts every visited record, matched or not, so it gives each one's position in
        // the history.
        ++place;
        const std::optional<std::uint64_t> row = rowNumber(delivered.record.row);
        if (!row || *row < firstRow || *row > lastRow ||
            toUpper(delivered.record.topic) != workbook)
            return;
        // A later record of the same row replaces the earlier one, so each row keeps the last one
        // visited.
        latest[*row] = {place, std::move(delivered.record)};
    });
    std::vector<std::pair<std::size_t, KeptRecord>> inOrder;
    inOrder.reserve(latest.size());
    for (auto& [row, record] : latest) inOrder.push_back(std::move(record));
    // The map orders by row; sorting by place restores history order, so row 7 at place 3 goes
    // before row 5 at place 9.
    std::sort(inOrder.begin(), inOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<KeptRecord> records;
    records.reserve(inOrder.size());
    for (auto& [order, record] : inOrder) records.push_back(std::move(record));
    const std::size_t count = records.size();
    sendAgain(std::move(records), withMacros, "asked over the bus");
    return count;
}

// The settings may have closed while the dialog was open: the password is checked again.
void WaitingList::setAside(const std::vector<std::uint64_t>& numbers) {
    // Nothing happens with no numbers chosen or with the settings closed. A failed set-aside is
    // reported, and the records stay waiting.
    if (numbers.empty() || !settingsOpen_()) return;
    if (delivery_.setAside(numbers)) return;
    const std::size_t count = numbers.size();
    // counted(3, "", "records") gives "3 records", so the message reads "The 3 records could not
    // be set aside".
    const std::string what = count == 1 ? "The record" : "The " + counted(count, "", "records");
    window_.messageBox(what + " could not be set aside: the set-aside file cannot be written. " +
                           plural(count, "It keeps", "They keep") + " waiting.",
                       "", platform::MessageButtons::Ok, platform::MessageIcon::Critical);
}

void WaitingList::sendAgainFound(const std::vector<std::uint64_t>& numbers, bool withMacros) {
    if (!settingsOpen_()) return;
    std::vector<KeptRecord> records;
    for (const std::uint64_t number : numbers) {
        // Numbers outside found_ are skipped without a word.
        if (number < found_.size()) records.push_back(found_[number]);
    }
    sendAgain(std::move(records), withMacros, "chosen in the window");
}

void WaitingList::sendAgain(std::vector<KeptRecord> records, bool withMacros, const char* how) {
    if (records.empty()) return;
    RowList rows;
    std::size_t macros = 0;
    for (KeptRecord& record : records) {
        rows.add(record.row);
        if (!withMacros && !record.macro.empty()) {
            // A moved-from string is valid but unspecified, so it is cleared. The copy then
            // carries no macro, and its key is its payload without one.
            std::string macro = std::move(record.macro);
            record.macro.clear();
            // Copies the sheet refuses for good are never delivered: the note is bounded.
            if (withoutMacros_.size() >= kMaxWithoutMacros) withoutMacros_.clear();
            withoutMacros_.emplace(copyKey(record), std::move(macro));
        }
        // Counted after any drop, so only macros that will actually be sent count.
        if (!record.macro.empty()) ++macros;
        delivery_.send(std::move(record));
    }
    std::string line =
        counted(rows.size(), "record", "records") + " sent again (" + how + "), " + rows.text();
    // When every record has its macro the line ends ", with their macros"; when only some do, it
    // ends, for example, ", 1 of them with its macro".
    if (macros == rows.size()) {
        line += plural(macros, ", with its macro", ", with their macros");
    } else if (macros > 0) {
        line += ", " + counted(macros, "of them with its macro", "of them with their macros");
    }
    process_.logLine(line + ".");
}

}  // namespace orvo::excel
