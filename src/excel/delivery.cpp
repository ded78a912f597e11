/*
 * Delivers kept records to the spreadsheet in lanes keyed by upper-cased topic, journaling each
 * record before it is sent. send() numbers a record and appends it to the journal. The record is
 * then kept in memory or, once its lane's window is full, on disk only as runs of numbers that
 * readBack() loads later. pump() walks the lanes and sends from each within the in-flight limits.
 * Each transmission is an Attempt whose answers end in finish(), which completes the record, moves
 * it on to its macro, or makes its lane wait and bumps the lane's epoch. afterPump() drops idle
 * lanes, writes the journal and reports the state.
 */
#include "excel/delivery.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "core/text.h"
#include "excel/excel_target.h"

namespace orvo::excel {
namespace {

constexpr std::size_t kListedText = 40;  // characters of a record shown in the waiting list

std::string receivedTime(const std::tm& now) {
    char text[32];
    // strftime returns the number of bytes written, or 0 when the text does not fit, so the string
    // is built from exactly that many bytes.
    return {text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now)};
}

// A record or command that is followed by, or is, a command goes alone.
bool goesAlone(const KeptRecord& record) {
    return !record.command().empty();
}

// The sheet compares topics without regard to case: so do the targets' keys.
std::string laneKey(std::string_view topic) {
    return toUpper(topic);
}

std::string shownText(const KeptRecord& record) {
    // Control bytes become spaces so that a record shows on one line. "..." is added only when the
    // data is longer: a 50-byte record shows its first 40 bytes and "...".
    std::string text = record.data.substr(0, kListedText);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return record.data.size() > kListedText ? text + "..." : text;
}

}  // namespace

// One attempt at one phase of a record: its pokes, or its command.
struct Delivery::Attempt {
    std::uint64_t number;
    std::string lane;
    // The lane's epoch when the attempt was sent; finish() ignores the result once a failure
    // before it has bumped the epoch.
    std::uint64_t epoch;
    Phase phase;
    // The calls not answered yet; finish() runs when this reaches 0.
    std::size_t callsLeft = 0;
    bool accepted = false;
    std::optional<DdeOutcome> retry;  // a passing reason given to one of the calls

    // Under "All" one notation taken is enough; a refusal alone is final.
    DdeOutcome result() const {
        // Any taken call makes the result Accepted, whatever the others said. Otherwise the result
        // is the last outcome that worthRetrying() passed, and Refused when there was none.
        if (accepted) return DdeOutcome::Accepted;
        return retry.value_or(DdeOutcome::Refused);
    }
};

Delivery::Delivery(F_MAIN& form, DdeLink& link, Journal& journal, platform::Process& process,
                   Timer& syncTimer)
    : form_(form),
      link_(link),
      journal_(journal),
      process_(process),
      syncTimer_(syncTimer),
      waitingColour_(form.AFF_DDE_WAITING.backColour()) {
    syncTimer_.setEnabled(false);
    syncTimer_.onTimer.connect([this] { syncTick(); });
}

void Delivery::loadWaiting(const std::function<bool(const KeptRecord&)>& trusted) {
    // Filled by journal_.open() and reported once loading is done; these records are not queued.
    std::vector<KeptRecord> macroUnseen;
    std::size_t count = 0;
    journal_.open(
        trusted,
        [this, &count](Journal::Waiting waiting) {
            const std::string key = laneOf(waiting.record);
            Lane& lane = lanes_[key];
            // Every lane with leftovers starts out waiting, so it is tried by one probe rather
            // than flooded.
            lane.waits = true;
            lane.reason = "left by an earlier run";
            keep(key, waiting.number, std::move(waiting.record), waiting.bytes, waiting.offset);
            ++count;
        },
        &macroUnseen);
    // Numbering goes on past the journal's last number, so numbers stay unique across runs.
    nextNumber_ = journal_.lastNumber() + 1;
    // When all of them are in memory, the journal is written anew with them alone: without
    // what was answered or damaged.
    if (onDisk_ == 0 && !units_.empty() && journal_.rewrite([this] { return liveEntries(); }))
        liveWritten();
    for (const KeptRecord& record : macroUnseen)
        macroNotSeen(record, "before the program last ended");
    if (count > 0) {
        spell_ = true;
        process_.reportLine(waitLine(count, "left by an earlier run"));
    }
    showCount();
}

void Delivery::send(KeptRecord record) {
    record.received = receivedTime(process_.localTime());
    const std::uint64_t number = nextNumber_++;
    const std::string key = laneOf(record);
    // The offset is taken before the append, so it points at this record's own entry, where
    // readBack() of its lane starts if the record goes to disk only.
    const std::uint64_t offset = journal_.end();
    // 0 bytes means the journal did not take the record; keep() then holds it in memory whatever
    // the window.
    const std::size_t bytes = journal_.append(number, record);
    keep(key, number, std::move(record), bytes, offset);
    Lane& lane = lanes_[key];
    if (lane.waits) {
        // It waits behind the records kept before it; its coming tries the oldest of them.
        lane.probeDue = true;
        syncTimer_.setEnabled(true);
    }
    pump();
}

void Delivery::monitorTick() {
    // Each tick gives every waiting lane one probe, and copies hung_ into probeHung_ so that one
    // call may go into a sheet that did not answer.
    for (auto& [key, lane] : lanes_) {
        if (lane.waits) lane.probeDue = true;
    }
    probeHung_ = hung_;
    // While the journal is faulty, each tick tries to write the records it lacks.
    if (journal_.faulty()) keepInJournal();
    journal_.checkSpace();
    pump();
}

void Delivery::monitorAnswered(DdeOutcome outcome) {
    hung_ = outcome == DdeOutcome::NoAnswer;
    probeHung_ = false;
    if (outcome == DdeOutcome::Accepted) {
        // The monitor's opening reached the current workbook, so its lane is tried at full pace
        // again.
        if (const auto lane = lanes_.find(currentLane()); lane != lanes_.end())
            lane->second.waits = false;
    }
    pump();
}

void Delivery::windUp(std::function<void()> done) {
    // nextToSend() sends nothing from here on; afterPump() calls done once only macros are still
    // out.
    windingUp_ = true;
    woundUp_ = std::move(done);
    afterPump();
}

void Delivery::tryNow() {
    // Clears hung_ and gives each waiting lane a probe at once, without waiting for a tick.
    hung_ = false;
    for (auto& [key, lane] : lanes_) {
        if (lane.waits) lane.probeDue = true;
    }
    pump();
}

bool Delivery::setAside(const std::vector<std::uint64_t>& numbers) {
    std::vector<Unit*> chosen;
    for (const std::uint64_t number : numbers) {
        const auto unit = units_.find(number);
        // Records on their way are skipped, since finish() still needs their units.
        if (unit != units_.end() && !unit->second.inFlight) chosen.push_back(&unit->second);
    }
    std::vector<Journal::Numbered> records;
    for (const Unit* unit : chosen) records.emplace_back(unit->number, &unit->record);
    // The journal is written first; when it fails, nothing is removed and false is returned.
    if (!journal_.setAside(records)) return false;
    for (Unit* unit : chosen) {
        if (spell_) setAsideInSpell_.add(unit->record.row);
        complete(lanes_[unit->lane], *unit, true);
    }
    if (!chosen.empty())
        process_.reportLine(counted(chosen.size(), "waiting record was", "waiting records were") +
                            " set aside in " + journal_.setAsidePath() + ".");
    pump();
    return true;
}

std::string Delivery::currentLane() const {
    return laneKey(workbookLinkTopic(form_));
}

std::string Delivery::laneOf(const KeptRecord& record) const {
    // A command alone belongs to the workbook in use when it was given.
    return record.kind == KeptRecord::Kind::Execute ? currentLane() : laneKey(record.topic);
}

bool Delivery::fits(const Lane& lane, std::size_t cost) const {
    // window is the lane's memory ahead of the records on disk. An empty window takes one record
    // of any size, so a lane never stalls; otherwise both the lane's window and the total memory,
    // behind records left out, bound the cost.
    const std::size_t window = lane.memory - lane.behindMemory;
    return window == 0 ||
           (window + cost <= kWindowBytes && memory_ - behindMemory_ + cost <= kMemoryBytes);
}

void Delivery::keep(const std::string& key, std::uint64_t number, KeptRecord record,
                    std::size_t journalBytes, std::uint64_t offset) {
    Lane& lane = lanes_[key];
    // A record goes to disk only when the journal holds it, and either the lane already has
    // records there, which keeps the order, or it does not fit.
    if (journalBytes > 0 && (lane.onDiskCount > 0 || !fits(lane, memoryCost(record)))) {
        // The lane's first on-disk record sets where readBack() starts reading.
        if (lane.onDiskCount == 0) lane.readFrom = offset;
        // Consecutive numbers extend the last run: 7, 8, 9 make (7, 9), and then 11 opens (11,
        // 11).
        if (!lane.onDisk.empty() && lane.onDisk.back().second + 1 == number) {
            lane.onDisk.back().second = number;
        } else {
            lane.onDisk.emplace_back(number, number);
        }
        ++lane.onDiskCount;
        ++onDisk_;
        return;
    }
    // One that the journal could not take waits in memory, behind those on disk.
    Unit& unit = add(key, number, std::move(record), journalBytes);
    if (lane.onDiskCount == 0) return lane.queue.push_back(&unit);
    lane.behind.push_back(&unit);
    lane.behindMemory += unit.cost;
    behindMemory_ += unit.cost;
}

Delivery::Unit& Delivery::add(const std::string& key, std::uint64_t number, KeptRecord record,
                              std::size_t journalBytes) {
    Unit& unit = units_[number];
    unit.number = number;
    unit.lane = key;
    // A command alone starts in its Command phase; a record starts with its pokes and may move to
    // Command in finish().
    unit.phase = record.kind == KeptRecord::Kind::Execute ? Phase::Command : Phase::Pokes;
    unit.cost = memoryCost(record);
    unit.journalBytes = journalBytes;
    unit.record = std::move(record);
    // Lane and total memory carry the same cost that complete() subtracts.
    lanes_[key].memory += unit.cost;
    memory_ += unit.cost;
    return unit;
}

std::size_t Delivery::dropOnDiskBefore(Lane& lane, std::uint64_t number) {
    std::size_t dropped = 0;
    // Drops run entries below number. With runs (3,5),(8,9) and number 9, it drops 3, 4, 5 and 8,
    // returns 4, and leaves (9,9).
    while (!lane.onDisk.empty() && lane.onDisk.front().first < number) {
        auto& [first, last] = lane.onDisk.front();
        const std::uint64_t upTo = std::min(last + 1, number);
        dropped += upTo - first;
        first = upTo;
        if (first > last) lane.onDisk.pop_front();
    }
    lane.onDiskCount -= dropped;
    onDisk_ -= dropped;
    return dropped;
}

namespace {

bool inRuns(const std::deque<std::pair<std::uint64_t, std::uint64_t>>& runs, std::uint64_t number) {
    // upper_bound finds the first run that starts after number, so only the run before it can hold
    // number: with (3,5),(8,9), 4 is in and 6 is not.
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), number,
                         [](std::uint64_t n, const auto& run) { return n < run.first; });
    return after != runs.begin() && number <= std::prev(after)->second;
}

}  // namespace

// Read back once half of the window is free, up to a full one: a read of the journal per
// batch of records, not per record.
void Delivery::readBack(Lane& lane, const std::string& key) {
    // Nothing is read while more than half of the window is still in use.
    if (lane.onDiskCount == 0 || lane.memory - lane.behindMemory > kWindowBytes / 2) return;
    std::size_t lost = 0;
    bool windowFull = false;
    const bool read =
        journal_.readRecords(lane.readFrom, [&](std::uint64_t number, std::string_view payload,
                                                std::uint64_t begin, std::uint64_t end) {
            if (lane.onDisk.empty()) return false;
            // Entries of other lanes, or entries already handled, are skipped; returning true
            // reads on.
            if (number < lane.onDisk.front().first || !inRuns(lane.onDisk, number)) return true;
            // Numbers of the runs that come before this entry had no entry in the journal.
            lost += dropOnDiskBefore(lane, number);  // their entries are not in the journal
            std::optional<KeptRecord> record = readRecordPayload(payload);
            // A record that does not fit ends the read, and readFrom stays at its entry, so the
            // next read starts with it.
            if (record && !fits(lane, memoryCost(*record))) {
                lane.readFrom = begin;
                windowFull = true;
                return false;
            }
            // The number leaves the runs whether or not its payload could be read.
            dropOnDiskBefore(lane, number + 1);
            lane.readFrom = end;
            if (!record) {
                ++lost;
            } else {
                // Its journal bytes are the entry's size, which answered() needs later.
                lane.queue.push_back(&add(key, number, std::move(*record), end - begin));
            }
            return true;
        });
    if (!read) {
        // The report is made once per stretch of failed reads; a successful read resets it.
        if (!readTold_)
            process_.reportLine("Waiting records cannot be read back from " + journal_.path() +
                                " now; they are tried again.");
        readTold_ = true;
        return;
    }
    readTold_ = false;
    // A read that was not stopped by a full window reached the journal's end, so every number
    // still in the runs has no entry and is lost.
    if (!windowFull) lost += dropOnDiskBefore(lane, UINT64_MAX);
    if (lost > 0)
        process_.reportLine(counted(lost, "waiting record", "waiting records") +
                            " could not be read back from " + journal_.path() +
                            plural(lost, ": its entry is damaged; it is lost.",
                                   ": their entries are damaged; they are lost."));
    // With nothing left on disk, the records held behind join the queue in their order, and their
    // memory no longer counts as behind.
    if (lane.onDiskCount == 0) {
        for (Unit* unit : lane.behind) lane.queue.push_back(unit);
        lane.behind.clear();
        behindMemory_ -= lane.behindMemory;
        lane.behindMemory = 0;
    }
}

void Delivery::pump() {
    if (pumping_) {
        pumpAgain_ = true;  // a completion that ran inside a call: the outer loop goes on
        return;
    }
    pumping_ = true;
    // The answers come first: the records without one are never more than those on their way.
    journal_.flush();
    // Completions that ran inside the calls set pumpAgain_, so every lane is walked again until a
    // pass ends without one.
    do {
        pumpAgain_ = false;
        for (auto& [key, lane] : lanes_) {
            readBack(lane, key);
            sendFrom(lane, key);
        }
    } while (pumpAgain_);
    pumping_ = false;
    afterPump();
}

void Delivery::sendFrom(Lane& lane, const std::string& key) {
    while (Unit* next = nextToSend(lane)) transmit(lane, key, *next);
}

Delivery::Unit* Delivery::nextToSend(Lane& lane) {
    // Nothing goes out while winding up, or from a lane that already has kMaxInFlight calls out.
    if (windingUp_ || lane.queue.empty() || lane.inFlight >= kMaxInFlight) return nullptr;
    // Into a sheet that did not answer, only the probe a tick allows goes out.
    if (hung_ && !probeHung_) return nullptr;
    if (lane.waits || hung_) {
        // A waiting lane sends only its oldest record, one at a time and when a probe is due;
        // finish() ends the wait once that record is answered.
        if (!lane.probeDue || lane.inFlight > 0) return nullptr;
        lane.probeDue = false;
        probeHung_ = false;  // one call a tick into a sheet that did not answer
        return lane.queue.front();
    }
    // The queue also holds records on their way, so the first one not yet out is taken.
    const auto next = std::find_if(lane.queue.begin(), lane.queue.end(),
                                   [](const Unit* unit) { return !unit->inFlight; });
    if (next == lane.queue.end()) return nullptr;
    // A record with a command goes only when nothing else of its lane is out, and nothing goes
    // beside it while it heads the queue.
    if (lane.inFlight > 0 && (goesAlone((*next)->record) || goesAlone(lane.queue.front()->record)))
        return nullptr;
    return *next;
}

void Delivery::transmit(Lane& lane, const std::string& key, Unit& unit) {
    unit.inFlight = true;
    ++lane.inFlight;
    ++inFlight_;
    auto attempt =
        std::make_shared<Attempt>(Attempt{unit.number, key, lane.epoch, unit.phase, 0, false, {}});
    auto answered = [this, attempt](DdeOutcome outcome) {
        if (outcome == DdeOutcome::Accepted) {
            attempt->accepted = true;
        } else if (worthRetrying(outcome)) {
            attempt->retry = outcome;
        }
        if (--attempt->callsLeft == 0) finish(*attempt);
    };
    if (unit.phase == Phase::Command) {
        attempt->callsLeft = 1;
        const std::string command = unit.record.command();  // the answer may come inside the call
        // The journal is told before the command goes. When it does not take the note,
        // macroNoteKept is set, and complete() then counts the record among those the journal
        // lacks.
        unit.macroNoteKept = !journal_.noteMacro(unit.number, true);
        unit.macroHandedOver = true;
        ++macrosInFlight_;
        // Commands go on the System topic, so the link is aimed there; the next poke's aim moves
        // it back, which sets it up anew.
        link_.aim(kSystemLinkTopic);
        link_.LinkExecute(command, answered);
        return;
    }
    // Where answers come inside the calls, the answer to the last one may end the record:
    // nothing of it is read after that call.
    const bool calls = !unit.record.items.empty();
    // Without items nothing is poked, so finish() is called here directly.
    attempt->callsLeft = calls ? 1 : 0;
    notations_.poke(
        link_, unit.record, [attempt](std::size_t more) { attempt->callsLeft += more; }, answered);
    if (!calls) finish(*attempt);
}

void Delivery::finish(const Attempt& attempt) {
    Lane& lane = lanes_[attempt.lane];
    Unit& unit = units_.at(attempt.number);  // a record on its way is never removed
    unit.inFlight = false;
    --lane.inFlight;
    --inFlight_;
    const DdeOutcome result = attempt.result();
    const bool macro = attempt.phase == Phase::Command;
    if (macro) --macrosInFlight_;
    if (macro && result == DdeOutcome::NoAnswer) {
        // The sheet may still run it: it never goes again.
        macroNotSeen(unit.record, "in its time limit");
        complete(lane, unit);
    } else if (attempt.epoch != lane.epoch) {
        // A record before it failed after it went out: it goes again after that one, so
        // that it lands after it.
    } else if (worthRetrying(result)) {
        if (macro) {
            // A macro that goes again is no longer marked as handed over, on disk or in memory.
            journal_.noteMacro(unit.number, false);
            unit.macroHandedOver = false;
        }
        startWaiting(lane, unit, result);
    } else {
        // A macro answered clears the "macro unanswered" note shown in the waiting caption.
        if (macro) macroNotSeen_.clear();
        lane.waits = false;
        hung_ = false;  // it answered
        if (attempt.phase == Phase::Pokes && result == DdeOutcome::Accepted)
            onDelivered.emit(unit.record);
        if (attempt.phase == Phase::Pokes && !unit.record.command().empty()) {
            unit.phase = Phase::Command;  // its macro goes next, before anything else of its target
        } else {
            complete(lane, unit);
        }
        // While the sheet takes records, calls go out again once half of those on their way
        // have their answers: one pass writes the answers and sends the next calls.
        if (inFlight_ > kMaxInFlight / 2) return;
    }
    pump();
}

void Delivery::startWaiting(Lane& lane, Unit& unit, DdeOutcome outcome) {
    // Busy or silent answers reach the monitor only for the current workbook's lane or for a
    // macro, which goes on the System topic.
    if ((outcome == DdeOutcome::Busy || outcome == DdeOutcome::NoAnswer) &&
        (unit.lane == currentLane() || unit.phase == Phase::Command))
        onSheetHeld.emit(outcome);
    // Attempts of this lane already out then finish without effect, and their records go again
    // after this one.
    ++lane.epoch;
    lane.waits = true;
    lane.reason = platform::describe(outcome);
    hung_ = hung_ || outcome == DdeOutcome::NoAnswer;
    syncTimer_.setEnabled(true);
    if (!spell_) {
        spell_ = true;
        // The count is all records kept, in memory or on disk only, less those on their way.
        process_.reportLine(waitLine(units_.size() + onDisk_ - inFlight_, lane.reason));
    }
    // A record that is only in memory is reported once.
    if (unit.journalBytes == 0 && !unit.toldUnsaved) {
        unit.toldUnsaved = true;
        process_.reportLine(
            "The record for row " + unit.record.row + " (\"" + shownText(unit.record) +
            "\") is neither in the spreadsheet nor kept on disk: it waits in memory only.");
    }
}

std::string Delivery::waitLine(std::size_t count, const std::string& reason) const {
    return counted(count, "record waits", "records wait") + " for the spreadsheet (" + reason +
           "); " + plural(count, "it is", "they are") + " kept in " + journal_.path() + ".";
}

void Delivery::macroNotSeen(const KeptRecord& record, const char* when) {
    const std::string what =
        record.kind == KeptRecord::Kind::Execute
            ? "The command " + record.data
            : "The macro of the record for row " + record.row + " (\"" + shownText(record) + "\")";
    process_.reportLine(what + " went to the spreadsheet, but its answer was not seen " + when +
                        ": it may have run, and it is not sent again.");
    // The note stays in the caption until a later macro is answered.
    macroNotSeen_ = record.kind == KeptRecord::Kind::Execute
                        ? "macro unanswered"
                        : "macro unanswered: row " + record.row;
}

void Delivery::complete(Lane& lane, Unit& unit, bool setAside) {
    // A record whose macro is noted on disk as handed over is not sent again anyway.
    const bool macroNoted = unit.macroHandedOver && !unit.macroNoteKept;
    // Records whose answer may not reach the journal are remembered for tellWhatIsNotKept().
    if (unit.journalBytes > 0 && !macroNoted) {
        unnoted_.push_back(
            {unit.number, unit.record.row, !unit.record.command().empty(), setAside});
    }
    journal_.answered(unit.number, unit.journalBytes);
    if (const auto queued = std::find(lane.queue.begin(), lane.queue.end(), &unit);
        queued != lane.queue.end()) {
        lane.queue.erase(queued);
    } else {
        // A unit that is not in the queue is held behind, where its cost also counts as behind
        // memory.
        lane.behind.erase(std::find(lane.behind.begin(), lane.behind.end(), &unit));
        lane.behindMemory -= unit.cost;
        behindMemory_ -= unit.cost;
    }
    lane.memory -= unit.cost;
    memory_ -= unit.cost;
    units_.erase(unit.number);
}

std::string Delivery::liveEntries() {
    // The sizes are stored in the same iteration order that liveWritten() walks, so units_ must
    // not change between the two calls.
    liveSizes_.clear();
    std::string entries;
    for (const auto& [number, unit] : units_) {
        const std::string entry = Journal::entryOf(number, unit.record, unit.macroHandedOver);
        liveSizes_.push_back(entry.size());
        entries += entry;
    }
    return entries;
}

// Only a journal that was written holds the records: one that failed holds none of those
// it lacked, and their answers must not be noted.
void Delivery::liveWritten() {
    auto size = liveSizes_.begin();
    for (auto& [number, unit] : units_) unit.journalBytes = *size++;
}

void Delivery::keepInJournal() {
    std::string missing;
    std::vector<std::pair<Unit*, std::size_t>> added;
    for (auto& [number, unit] : units_) {
        if (unit.journalBytes != 0) continue;
        std::string entry = Journal::entryOf(number, unit.record, unit.macroHandedOver);
        added.emplace_back(&unit, entry.size());
        missing += entry;
    }
    bool kept = journal_.catchUp(missing);
    if (kept) {
        for (const auto& [unit, bytes] : added) unit->journalBytes = bytes;
    } else if (onDisk_ == 0) {  // a rewrite would lose the records on disk only
        kept = journal_.rewrite([this] { return liveEntries(); });
        if (kept) liveWritten();
    }
    // Short of room for the records, the answers may still fit: they are what keeps a
    // restart from sending delivered records again.
    if (!kept) journal_.writeKept();
    // While the journal does not keep, these lists and flags are cleared and no longer tracked.
    if (!journal_.keeps()) {
        unnoted_.clear();
        for (auto& [number, unit] : units_) unit.macroNoteKept = false;
    }
    if (kept) {
        process_.reportLine("Records are kept in " + journal_.path() + " again.");
        faultTold_ = false;
    }
}

namespace {

// ", with their macros", ", 2 of them with their macros", or nothing.
std::string withMacros(std::size_t records, std::size_t macros) {
    if (macros == 0) return {};
    if (macros == records) return plural(records, ", with its macro", ", with their macros");
    return ", " + counted(macros, "of them with its macro", "of them with their macros");
}

}  // namespace

void Delivery::tellWhatIsNotKept() {
    const std::string notWritten = "the journal " + journal_.path() + " could not be written";
    if (journal_.keeps()) {
        std::vector<Unnoted> settled = unnoted_;
        std::sort(settled.begin(), settled.end(),
                  [](const Unnoted& a, const Unnoted& b) { return a.number < b.number; });
        // One pass for the delivered records, one for those set aside, each reported on its own
        // line.
        for (const bool setAside : {false, true}) {
            RowList rows;
            std::size_t macros = 0;
            for (const Unnoted& record : settled) {
                if (record.setAside != setAside) continue;
                rows.add(record.row);
                if (record.macro) ++macros;
            }
            if (rows.size() == 0) continue;
            process_.reportLine(counted(rows.size(), "record", "records") +
                                (setAside ? " set aside while " : " delivered while ") +
                                notWritten + " will be sent again at the next start (" +
                                rows.text() + ")" + withMacros(rows.size(), macros) + ".");
        }
        RowList macros;
        for (const auto& [number, unit] : units_) {
            // The command went, its note failed, and the record is in the journal, so a restart
            // sends the record and its macro again.
            if (unit.macroHandedOver && unit.macroNoteKept && unit.journalBytes > 0)
                macros.add(unit.record.row);
        }
        if (macros.size() > 0) {
            const bool one = macros.size() == 1;
            process_.reportLine(std::string(one ? "The macro of the record for "
                                                : "The macros of the records for ") +
                                macros.text() + " went to the spreadsheet while " + notWritten +
                                ": at the next start " +
                                (one ? "the record is sent again and its macro runs again."
                                     : "the records are sent again and their macros run again."));
        }
    }
    RowList lost;
    for (const auto& [number, unit] : units_) {
        // Neither in the journal nor handed over as a macro, so nothing of it survives a stop.
        if (unit.journalBytes == 0 && !unit.macroHandedOver) lost.add(unit.record.row);
    }
    if (lost.size() > 0) {
        process_.reportLine(counted(lost.size(), "waiting record could not be kept and is lost",
                                    "waiting records could not be kept and are lost") +
                            " (" + lost.text() + "): " + notWritten + ".");
    }
}

void Delivery::afterPump() {
    // Idle lanes are removed; a later record recreates its lane, which then does not wait.
    std::erase_if(lanes_, [](const auto& lane) {
        return lane.second.queue.empty() && lane.second.inFlight == 0 &&
               lane.second.onDiskCount == 0 && lane.second.behind.empty();
    });
    journal_.flush();
    if (!journal_.keeps()) unnoted_.clear();
    // Only the records in memory can be rewritten: none may be on disk only.
    if (onDisk_ == 0 && journal_.compact(!units_.empty(), [this] { return liveEntries(); }))
        liveWritten();
    tellHoldBack();
    if (spell_ && units_.empty() && onDisk_ == 0) {
        spell_ = false;
        if (setAsideInSpell_.size() == 0) {
            process_.reportLine("Every waiting record has reached the spreadsheet.");
        } else {
            const std::size_t count = setAsideInSpell_.size();
            process_.reportLine("No record waits for the spreadsheet any more; " +
                                counted(count, "record was", "records were") + " set aside in " +
                                journal_.setAsidePath() + " (" + setAsideInSpell_.text() + ").");
            setAsideInSpell_ = {};
        }
    }
    showCount();
    // Winding up ends once only macros are out: their answers are not waited for.
    if (windingUp_ && inFlight_ == macrosInFlight_ && woundUp_) {
        if (journal_.faulty()) keepInJournal();
        if (journal_.faulty()) tellWhatIsNotKept();
        journal_.sync();
        // exchange() clears woundUp_ before it runs, so done runs once even if it pumps again.
        std::exchange(woundUp_, nullptr)();
    }
}

void Delivery::syncTick() {
    syncTimer_.setEnabled(false);
    journal_.sync();
}

// While the journal cannot be written, every record received stays in memory, and a rewrite
// or catch-up builds all of them once more: a window's worth is the most taken meanwhile.
bool Delivery::backlogged() const {
    return journal_.full() || memory_ >= (journal_.faulty() ? kWindowBytes : kMemoryBytes);
}

void Delivery::tellHoldBack() {
    const bool held = backlogged();
    // A report is made only when the hold-back state changes.
    if (held == heldBack_) return;
    heldBack_ = held;
    if (!held) {
        process_.reportLine("The host's records are read again: there is room for them.");
    } else if (journal_.lowOnSpace()) {
        process_.reportLine("The file system of the journal " + journal_.path() +
                            " has less than " + std::to_string(journal_.spaceFloor() >> 20) +
                            " MiB free: the host is held back, keeping its records, until "
                            "there is room again.");
    } else if (journal_.full()) {
        process_.reportLine("The journal " + journal_.path() + " has reached its bound (" +
                            std::to_string(journal_.limit() >> 20) +
                            " MiB): the host is held back, keeping its records, until records "
                            "reach the spreadsheet and make room.");
    } else {
        process_.reportLine(
            "The records that the journal cannot hold fill the memory: the host is held back, "
            "keeping its records, until they reach the spreadsheet or the journal is written.");
    }
}

std::size_t Delivery::waiting() const {
    const std::string current = currentLane();
    std::size_t count = 0;
    for (const auto& [key, lane] : lanes_) {
        // The current lane counts only while it waits; the records on their way are not counted.
        if (lane.waits || key != current)
            count += lane.queue.size() - lane.inFlight + lane.onDiskCount + lane.behind.size();
    }
    return count;
}

std::string Delivery::reasonOf(const Unit& unit) const {
    const auto lane = lanes_.find(unit.lane);
    if (lane != lanes_.end() && lane->second.waits) return lane->second.reason;
    if (unit.lane != currentLane()) return "former workbook";
    return "queued";
}

std::vector<Delivery::WaitingRecord> Delivery::waitingRecords() const {
    std::vector<WaitingRecord> records;
    for (const auto& [number, unit] : units_) {
        if (unit.inFlight) continue;
        const std::string& topic = unit.record.topic;
        // A topic that starts with "Excel|" is shown without it: "Excel|x" shows "x".
        const std::string target = topic.rfind("Excel|", 0) == 0 ? topic.substr(6) : topic;
        records.push_back({number, target, unit.record.row, unit.record.received, reasonOf(unit),
                           shownText(unit.record)});
    }
    return records;
}

void Delivery::showCount() {
    const std::size_t count = waiting();
    std::string caption = count == 0 ? "" : std::to_string(count) + " waiting";
    const auto add = [&caption](const std::string& part) {
        caption += caption.empty() ? part : " " + part;
    };
    if (!macroNotSeen_.empty()) add(macroNotSeen_);
    if (heldBack_) add("host held back");
    if (journal_.faulty()) {
        add("unsaved");
        if (!faultTold_) {
            faultTold_ = true;
            process_.reportLine(
                "Records cannot be written to " + journal_.path() + " (" + journal_.fault() +
                "): they are still delivered, but until it can be written again, records "
                "received wait in memory only and deliveries are not noted in it; a stop "
                "meanwhile says which records would be sent again or lost.");
        }
    }
    // Red while the journal is faulty, otherwise the form's own colour.
    form_.AFF_DDE_WAITING.setBackColour(journal_.faulty() ? colours::red : waitingColour_);
    form_.AFF_DDE_WAITING.setCaption(std::move(caption));
}

}  // namespace orvo::excel
