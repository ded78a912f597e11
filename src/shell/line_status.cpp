/*
 * Keeps the line's state for the tray: records received, counted per calendar day; the last row;
 * and the standing errors, one per kind. It turns that state into the icon marks and a tip text.
 * The tip holds a title with the instance, the host, today's count with the last record, the
 * waiting count and the newest error. fitLines then shortens the longest lines with an ellipsis
 * until the joined text fits. It leaves the first line alone until every other line is down to
 * kShortestCut.
 */
#include "shell/line_status.h"

#include <algorithm>
#include <cstdio>

#include "shell/application.h"

namespace orvo::shell {
namespace {

// Only the calendar date is compared; the time of day plays no part.
bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string clockTime(const std::tm& time) {
    return twoDigits(time.tm_hour) + ':' + twoDigits(time.tm_min) + ':' + twoDigits(time.tm_sec);
}

std::string date(const std::tm& time) {
    return std::to_string(time.tm_year + 1900) + '-' + twoDigits(time.tm_mon + 1) + '-' +
           twoDigits(time.tm_mday);
}

// Example: counted(1, "record", "records") gives "1 record", while 0 gives "0 records".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

constexpr const char* kEllipsis = "...";
constexpr std::size_t kShortestCut = 20;

// The lines from `first` on longer than `length`, longest first (the earlier of equals).
std::vector<std::string*> linesLongerThan(std::vector<std::string>& lines, std::size_t first,
                                          std::size_t length) {
    std::vector<std::string*> longer;
    for (std::size_t at = first; at < lines.size(); ++at)
        if (lines[at].size() > length) longer.push_back(&lines[at]);
    // The stable sort keeps the earlier of two equal lines first, so cuts fall in line order.
    std::stable_sort(longer.begin(), longer.end(), [](const std::string* a, const std::string* b) {
        return a->size() > b->size();
    });
    return longer;
}

}  // namespace

// Runs for every record: it keeps the time as it is and formats it for the tip only.
void LineStatus::recordReceived(const std::string& row, const std::tm& now) {
    // The count restarts at 1 on the first record or on a new day. Example: a record at 23:59 on
    // the 4th, then one at 00:01 on the 5th, leaves the count at 1.
    receivedToday_ = received_ && sameDay(last_, now) ? receivedToday_ + 1 : 1;
    received_ = true;
    last_ = now;
    lastRow_ = row;
}

void LineStatus::setError(LineError kind, std::string text) {
    const auto same = std::find_if(errors_.begin(), errors_.end(),
                                   [kind](const Standing& e) { return e.kind == kind; });
    // The same error again keeps its place: it was not raised anew.
    if (same != errors_.end() && same->text == text) return;
    // A changed text for a kind moves that kind to the back, and an empty text only removes it;
    // the tip shows the back, so the newest change wins.
    if (same != errors_.end()) errors_.erase(same);
    if (!text.empty()) errors_.push_back({kind, std::move(text)});
}

platform::TrayMarks LineStatus::marks() const {
    return platform::trayMarks(waiting_ > 0, !errors_.empty());
}

std::string LineStatus::tip(const std::string& instance, const std::tm& now) const {
    std::vector<std::string> lines{kTrayTip + instance};
    lines.push_back(host_.empty() ? "No host" : "Host " + host_);
    // A last record from an earlier day still shows, with its date, after "No record today".
    const bool today = received_ && sameDay(last_, now);
    std::string received = today ? counted(receivedToday_, "record", "records") + " today"
                                 : std::string("No record today");
    if (received_) {
        received +=
            ", last " + (today ? "" : date(last_) + ' ') + clockTime(last_) + " row " + lastRow_;
    }
    lines.push_back(std::move(received));
    if (waiting_ > 0) lines.push_back(counted(waiting_, "record waits", "records wait"));
    if (!errors_.empty()) lines.push_back(errors_.back().text);
    return fitLines(std::move(lines), platform::TrayRecord::kTipBytes - 1);
}

std::string fitLines(std::vector<std::string> lines, std::size_t limit) {
    const auto joinedSize = [&lines] {
        // The joined size counts one newline between each pair of lines.
        std::size_t size = lines.empty() ? 0 : lines.size() - 1;
        for (const std::string& line : lines) size += line.size();
        return size;
    };
    const std::size_t ellipsis = std::char_traits<char>::length(kEllipsis);
    for (std::size_t size = joinedSize(); size > limit; size = joinedSize()) {
        // The lines after the first down to kShortestCut, then any line: the first names
        // the line.
        std::size_t shortest = kShortestCut;
        std::vector<std::string*> longer = linesLongerThan(lines, 1, shortest);
        // The second pass includes the first line and cuts down to the ellipsis length.
        if (longer.empty()) longer = linesLongerThan(lines, 0, shortest = ellipsis);
        // When every line is three characters or fewer, the loop stops even if the text is still
        // over the limit.
        if (longer.empty()) break;  // nothing left to cut
        // Cut down to the next longest line at most: long lines shorten evenly.
        std::string& longest = *longer[0];
        const std::size_t next = longer.size() > 1 ? longer[1]->size() : 0;
        const std::size_t over = size - limit;
        // Example: with limit 60 and size 70, over is 10. A longest line of 40 and a next of 35
        // give max(30, 35, 20) = 35, so the line becomes 32 characters plus "...".
        std::size_t length =
            std::max({longest.size() > over ? longest.size() - over : 0, next, shortest});
        // This forces each pass to shorten the line by at least one character, so the loop always
        // ends.
        if (length >= longest.size()) length = longest.size() - 1;
        longest = longest.substr(0, length > ellipsis ? length - ellipsis : 0) + kEllipsis;
    }
    std::string tip;
    for (std::size_t at = 0; at < lines.size(); ++at) tip += (at == 0 ? "" : "\n") + lines[at];
    return tip;
}

}  // namespace orvo::shell
