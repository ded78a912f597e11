#include "excel/delivery.h"

#include <algorithm>
#include <optional>

namespace orvo::excel {
namespace {

std::string cellKey(const KeptRecord& record) {
    if (record.kind != KeptRecord::Kind::Poke) return {};
    return record.topic + '\x1f' + record.row + '\x1f' + record.column;
}

// Dead bytes that may stay in the file while records still wait, before it is rewritten.
constexpr std::size_t kCompactSlack = std::size_t{1} << 20;

}  // namespace

// One record's calls: its link set-up, then its pokes or its command.
struct Delivery::Attempt {
    Entries::iterator entry;
    std::size_t callsLeft = 0;
    DdeOutcome opening = DdeOutcome::Accepted;
    bool accepted = false;
    std::optional<DdeOutcome> retry;  // a passing reason seen in a poke or the command

    DdeOutcome result() const {
        if (opening != DdeOutcome::Accepted)
            return worthRetrying(opening) ? opening : DdeOutcome::Unreachable;
        if (accepted) return DdeOutcome::Accepted;
        return retry.value_or(DdeOutcome::Refused);
    }
};

Delivery::Delivery(F_MAIN& form, DdeLink& link, platform::Files& files, platform::Process& process,
                   std::function<std::string()> folder)
    : form_(form), link_(link), files_(files), process_(process), folder_(std::move(folder)) {}

std::string Delivery::filePath() const {
    return folder_() + "\\" + kFileName;
}

void Delivery::loadWaiting() {
    const auto text = files_.readFile(filePath());
    if (!text) return;
    fileBytes_ = text->size();
    for (KeptRecord& record : readKeptRecords(*text)) {
        const std::size_t bytes = keptLine(record).size();
        keep(add(std::move(record), bytes));
    }
    // Lines cut short, unreadable or replaced go now: the file holds what waits.
    if (fileBytes_ != liveBytes_) rewrite();
    if (waiting_ > 0) {
        away_ = true;
        waitReason_ = "left by an earlier run";
        showCount();
    }
}

void Delivery::send(KeptRecord record) {
    std::string line = keptLine(record);
    dropOverCap(line.size());
    writeLine(line);
    const Entries::iterator entry = add(std::move(record), line.size());
    if (away_) {
        // The sheet did not take the last record: this one waits behind the kept ones,
        // and its link set-up tries the oldest of them.
        keep(entry);
        probeDue_ = true;
    }
    showCount();
    pump();
}

void Delivery::sheetAnswers() {
    if (!away_ && !hung_) return;
    away_ = false;
    hung_ = false;
    pump();
}

Delivery::Entries::iterator Delivery::add(KeptRecord record, std::size_t bytes) {
    std::string cell = cellKey(record);
    const Entries::iterator entry =
        entries_.insert(entries_.end(), Entry{std::move(record), bytes, cell, false, false});
    liveBytes_ += bytes;
    if (!cell.empty()) {
        // A record still waiting for the same cells would only be overwritten by this one.
        const auto [older, fresh] = byCell_.try_emplace(std::move(cell), entry);
        if (!fresh) {
            if (!older->second->inFlight) remove(older->second);
            byCell_[entry->cell] = entry;
        }
    }
    return entry;
}

void Delivery::writeLine(const std::string& line) {
    if (!files_.appendFile(filePath(), line)) {
        files_.createFolder(folder_());
        if (!files_.appendFile(filePath(), line)) return;
    }
    fileBytes_ += line.size();
}

void Delivery::pump() {
    if (pumping_) {
        pumpAgain_ = true;  // a completion that ran inside a call: the outer loop goes on
        return;
    }
    pumping_ = true;
    do {
        pumpAgain_ = false;
        for (auto next = nextToSend(); next != entries_.end(); next = nextToSend()) transmit(next);
    } while (pumpAgain_);
    pumping_ = false;
    compact();
}

Delivery::Entries::iterator Delivery::nextToSend() {
    if (hung_ || inFlight_ >= kMaxInFlight) return entries_.end();
    if (away_) {
        if (!probeDue_ || inFlight_ > 0) return entries_.end();
        probeDue_ = false;
    }
    return std::find_if(entries_.begin(), entries_.end(),
                        [](const Entry& entry) { return !entry.inFlight; });
}

void Delivery::transmit(Entries::iterator entry) {
    entry->inFlight = true;
    ++inFlight_;
    // A copy: where answers come inside the calls, the last one ends the entry.
    const KeptRecord record = entry->record;
    const bool poke = record.kind == KeptRecord::Kind::Poke;
    auto attempt = std::make_shared<Attempt>();
    attempt->entry = entry;
    attempt->callsLeft = 1 + (poke ? record.items.size() : 1);

    auto call = [this, attempt](DdeOutcome outcome) {
        if (outcome == DdeOutcome::Accepted) {
            attempt->accepted = true;
        } else if (worthRetrying(outcome)) {
            attempt->retry = outcome;
        }
        if (--attempt->callsLeft == 0) finish(*attempt);
    };
    link_.setUp(record.topic, [this, attempt](DdeOutcome outcome) {
        attempt->opening = outcome;
        if (--attempt->callsLeft == 0) finish(*attempt);
    });
    if (poke) {
        link_.setCaption(record.data);
        for (const std::string& item : record.items) {
            link_.setLinkItem(item);
            link_.LinkPoke(call);
        }
    } else {
        link_.LinkExecute(record.data, call);
    }
}

void Delivery::finish(Attempt& attempt) {
    const Entries::iterator entry = attempt.entry;
    entry->inFlight = false;
    --inFlight_;
    const DdeOutcome result = attempt.result();
    const auto newest = entry->cell.empty() ? byCell_.end() : byCell_.find(entry->cell);
    const bool superseded = newest != byCell_.end() && newest->second != entry;
    if (!worthRetrying(result) || superseded) {
        // Taken, refused for good, or replaced by a newer record for the same cells.
        remove(entry);
        if (!hung_) away_ = false;
    } else {
        keep(entry);
        if (!entry->cell.empty())
            byCell_.try_emplace(entry->cell, entry);  // its newer one was dropped
        away_ = true;
        hung_ = hung_ || result == DdeOutcome::NoAnswer;
        waitReason_ = platform::describe(result);
    }
    showCount();
    pump();
}

void Delivery::keep(Entries::iterator entry) {
    if (entry->kept) return;
    entry->kept = true;
    ++waiting_;
}

void Delivery::remove(Entries::iterator entry) {
    if (entry->kept) --waiting_;
    liveBytes_ -= entry->bytes;
    if (!entry->cell.empty()) {
        const auto found = byCell_.find(entry->cell);
        if (found != byCell_.end() && found->second == entry) byCell_.erase(found);
    }
    entries_.erase(entry);
}

void Delivery::dropOverCap(std::size_t incoming) {
    if (liveBytes_ + incoming <= kMaxFileBytes) return;
    std::size_t dropped = 0;
    for (auto entry = entries_.begin();
         entry != entries_.end() && liveBytes_ + incoming > kMaxFileBytes / 4 * 3;) {
        const auto next = std::next(entry);
        if (!entry->inFlight) {
            remove(entry);
            ++dropped;
        }
        entry = next;
    }
    process_.reportLine(std::to_string(dropped) +
                        " of the oldest waiting records dropped: the records waiting for the "
                        "spreadsheet passed 64 MiB.");
    // Rewritten now, so that the file never holds much more than the cap.
    rewrite();
}

void Delivery::compact() {
    const std::size_t dead = fileBytes_ - std::min(fileBytes_, liveBytes_);
    if (dead == 0) return;
    if (entries_.empty()) {
        // Nothing waits: the file is cut to nothing, in place.
        if (files_.overwriteFile(filePath(), {})) fileBytes_ = 0;
        return;
    }
    if (dead >= kCompactSlack && dead >= liveBytes_) rewrite();
}

void Delivery::rewrite() {
    std::string text;
    text.reserve(liveBytes_);
    for (const Entry& entry : entries_) text += keptLine(entry.record);
    if (files_.replaceFile(filePath(), text)) fileBytes_ = text.size();
}

void Delivery::showCount() {
    const std::string caption = waiting_ == 0 ? "" : std::to_string(waiting_) + " waiting";
    if (caption == form_.AFF_DDE_WAITING.caption()) return;
    const bool started = form_.AFF_DDE_WAITING.caption().empty();
    form_.AFF_DDE_WAITING.setCaption(caption);
    if (waiting_ == 0) {
        process_.reportLine("Every waiting record has reached the spreadsheet.");
    } else if (started) {
        process_.reportLine(std::to_string(waiting_) + " records wait for the spreadsheet (" +
                            waitReason_ + "); they are kept in " + filePath() + ".");
    }
}

}  // namespace orvo::excel
