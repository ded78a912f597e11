#include "excel/journal.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "excel/journal_entries.h"

namespace orvo::excel {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;
// Cut when nothing waits and the file has grown past this: not after every record.
constexpr std::uint64_t kClearAt = std::uint64_t{64} << 10;
// Rewritten when this much of it is answered and that is most of it. In a long burst
// something is always on its way, so the file is never cut; each rewrite is made durable,
// which holds the window thread for milliseconds: once every 50,000 records or so.
constexpr std::uint64_t kRewriteAt = std::uint64_t{8} << 20;

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

void addRange(Ranges& ranges, std::uint64_t first, std::uint64_t last) {
    if (!ranges.empty() && ranges.back().second + 1 == first) {
        ranges.back().second = last;
    } else {
        ranges.emplace_back(first, last);
    }
}

void mergeRanges(Ranges& ranges) {
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& [first, last] : ranges) {
        if (!merged.empty() && first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, last);
        } else {
            merged.emplace_back(first, last);
        }
    }
    ranges = std::move(merged);
}

bool inRanges(const Ranges& ranges, std::uint64_t number) {
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), number,
                         [](std::uint64_t n, const auto& range) { return n < range.first; });
    return after != ranges.begin() && number <= std::prev(after)->second;
}

}  // namespace

std::string Journal::entryOf(std::uint64_t number, const KeptRecord& record, bool macroHandedOver) {
    std::string entry = journal::entryLine(journal::kRecord, number, recordPayload(record));
    if (macroHandedOver) entry += journal::entryLine(journal::kMacroHandedOver, number, {});
    return entry;
}

Journal::Journal(platform::Files& files, platform::Process& process,
                 std::function<std::string()> folder)
    : files_(files), process_(process), folder_(std::move(folder)) {}

std::string Journal::slotPath(int slot) const {
    const std::string name =
        slot == 1 ? "DDE_Journal.txt" : "DDE_Journal_" + std::to_string(slot) + ".txt";
    return folder_() + "\\" + name;
}

std::string Journal::path() const {
    return slotPath(1);
}

std::string Journal::setAsidePath() const {
    return folder_() + "\\" + kSetAsideName;
}

// Only a running copy holds the journal. When it cannot be held while a journal beside it
// can, another copy holds it, also one started at the same moment; when none can be held,
// the folder cannot be written (a drive made read-only): this copy runs on without keeping
// records.
bool Journal::hold() {
    files_.createFolder(folder_());
    file_ = files_.holdFile(path());
    if (file_) return true;
    int missing = 0;  // the first journal beside it not made yet
    for (int slot = 2; slot <= kSlots; ++slot) {
        if (!files_.fileExists(slotPath(slot))) {
            if (missing == 0) missing = slot;
        } else if (files_.holdFile(slotPath(slot))) {
            return false;
        }
    }
    if (missing == 0 || !files_.holdFile(slotPath(missing))) return true;
    files_.removeFile(slotPath(missing));  // made only to be held, it holds nothing
    return false;
}

void Journal::open(const std::function<bool(const KeptRecord&)>& trusted,
                   const std::function<void(Waiting)>& take, std::vector<KeptRecord>* macroUnseen) {
    std::vector<KeptRecord> unseen;
    if (!file_) hold();
    if (!file_) {
        fault_ = "cannot be opened";
        process_.reportLine("Records cannot be kept: the journal " + path() + " cannot be opened.");
        return;
    }
    liveBytes_ = 0;
    std::size_t refusedCount = 0;
    bool unkept = false;  // a refused record could not be set aside
    bool anyWaiting = false;
    // Whether the record waits: one whose macro went, or that the settings do not make, is
    // settled here.
    const auto waits = [&](std::uint64_t number, const KeptRecord& record, bool macro) {
        if (macro) {
            unseen.push_back(record);
            return false;
        }
        if (!trusted(record)) {
            if (files_.appendFile(setAsidePath(), entryOf(number, record))) {
                ++refusedCount;
                return false;
            }
            unkept = true;  // it waits, as any record that cannot be set aside
        }
        anyWaiting = true;
        return true;
    };
    std::vector<std::uint64_t> settled;  // of this journal, answered once the rest is read
    read(*file_, path(),
         [&](std::uint64_t number, KeptRecord record, std::uint64_t begin, std::uint64_t end,
             bool macro) {
             if (!waits(number, record, macro)) {
                 settled.push_back(number);
                 return;
             }
             liveBytes_ += end - begin;
             take({number, std::move(record), begin, static_cast<std::size_t>(end - begin)});
         });
    closeTornEnd();

    // The journals of copies that ran beside this one's: nobody holds them any more. Their
    // records are added to this one, so that all of them are read back from one file.
    const auto adopt = [&](std::uint64_t, KeptRecord record, bool macro) {
        if (!waits(highest_ + 1, record, macro)) return true;
        const std::uint64_t number = ++highest_;
        const std::uint64_t at = end();
        const std::size_t bytes = append(number, record);
        take({number, std::move(record), at, bytes});
        return bytes > 0;
    };
    for (int slot = 2; slot <= kSlots; ++slot) {
        const std::string other = slotPath(slot);
        if (!files_.fileExists(other)) continue;
        std::unique_ptr<platform::HeldFile> file = files_.holdFile(other);
        if (!file || file->size() == 0) continue;
        std::size_t count = 0;
        bool whole = true;
        read(
            *file, other,
            [&](std::uint64_t number, KeptRecord record, std::uint64_t, std::uint64_t, bool macro) {
                ++count;
                whole = adopt(number, std::move(record), macro) && whole;
            });
        process_.reportLine(counted(count, "waiting record", "waiting records") +
                            " taken over from " + other + ", left by a copy that has ended.");
        if (whole) file->clear();
    }
    const std::string earlier = folder_() + "\\" + kEarlierName;
    if (const std::optional<std::string> text = files_.readFile(earlier)) {
        bool whole = true;
        for (KeptRecord& record : readEarlierWaitingFile(*text))
            whole = adopt(0, std::move(record), false) && whole;
        if (whole) files_.removeFile(earlier);
    }

    if (refusedCount > 0) {
        process_.reportLine(
            counted(refusedCount, "record of the journal names", "records of the journal name") +
            " a topic or a command that the settings do not make; " +
            plural(refusedCount, "it was", "they were") + " set aside in " + setAsidePath() +
            ", not sent.");
    }
    if (unkept)
        process_.reportLine("Records could not be set aside in " + setAsidePath() +
                            "; they keep waiting.");
    if (!anyWaiting) {
        if (file_->size() > 0) written(file_->clear());
    } else {
        for (const std::uint64_t number : settled) addRange(answers_, number, number);
        flush();
    }
    if (macroUnseen) *macroUnseen = std::move(unseen);
}

// Two passes, so that memory holds only what is handed on: the answers first, then the
// records that have none.
void Journal::read(platform::HeldFile& file, const std::string& path, const Found& take) {
    Ranges answered;
    std::set<std::uint64_t> macroHandedOver;
    journal::EntryReader answers([&](const journal::Entry& entry) {
        highest_ = std::max(highest_, entry.number);
        if (entry.kind == journal::kMacroHandedOver) macroHandedOver.insert(entry.number);
        if (entry.kind == journal::kMacroNotRun) macroHandedOver.erase(entry.number);
        if (entry.kind != journal::kAnswered) return;
        if (const std::uint64_t last = journal::answeredUpTo(entry)) {
            addRange(answered, entry.number, last);
            highest_ = std::max(highest_, last);
        }
    });
    bool complete = journal::readAll(file, answers);
    mergeRanges(answered);

    std::uint64_t lastNumber = 0;
    std::size_t unreadable = 0;
    std::uint64_t begin = 0;  // of the entry read
    const journal::EntryReader* reader = nullptr;
    journal::EntryReader records([&](const journal::Entry& entry) {
        const std::uint64_t end = reader->intactEnd();
        const std::uint64_t from = std::exchange(begin, end);
        if (entry.kind != journal::kRecord || inRanges(answered, entry.number)) return;
        if (entry.number <= lastNumber) return;  // written twice
        std::optional<KeptRecord> record = readRecordPayload(entry.payload);
        if (!record) {
            ++unreadable;
            return;
        }
        lastNumber = entry.number;
        take(entry.number, std::move(*record), from, end, macroHandedOver.contains(entry.number));
    });
    reader = &records;
    complete = journal::readAll(file, records) && complete;
    const std::size_t damaged = records.damaged() + unreadable;
    if (!complete)
        process_.reportLine("The journal " + path +
                            " could not be read to its end: " + file.lastError() + ".");
    if (damaged > 0)
        process_.reportLine(counted(damaged, "damaged entry", "damaged entries") +
                            " of the journal " + path + plural(damaged, " was", " were") +
                            " skipped.");
}

void Journal::closeTornEnd() {
    const std::uint64_t size = file_->size();
    if (size == 0) return;
    const std::optional<std::string> last = file_->read(size - 1, 1);
    if (last && *last != "\n") written(file_->append("\n"));
}

bool Journal::readRecords(std::uint64_t offset, const RecordEntry& take) {
    if (!file_) return false;
    bool more = true;
    std::uint64_t begin = offset;
    const journal::EntryReader* reader = nullptr;
    journal::EntryReader entries([&](const journal::Entry& entry) {
        const std::uint64_t from = std::exchange(begin, offset + reader->intactEnd());
        if (more && entry.kind == journal::kRecord)
            more = take(entry.number, entry.payload, from, begin);
    });
    reader = &entries;
    for (std::uint64_t at = offset; more;) {
        const std::optional<std::string> piece = file_->read(at, kReadChunk);
        if (!piece) return false;
        if (piece->empty()) return true;
        entries.feed(*piece);
        at += piece->size();
    }
    return true;
}

std::size_t Journal::append(std::uint64_t number, const KeptRecord& record) {
    if (!file_ || faulty()) return 0;
    const std::string entry = entryOf(number, record);
    if (!written(file_->append(entry))) return 0;
    unsynced_ = true;
    liveBytes_ += entry.size();
    sinceSpaceCheck_ += entry.size();
    if (sinceSpaceCheck_ >= kSpaceCheckBytes) checkSpace();
    return entry.size();
}

void Journal::checkSpace() {
    sinceSpaceCheck_ = 0;
    const std::optional<std::uint64_t> left = file_ ? file_->spaceLeft() : std::nullopt;
    lowOnSpace_ = spaceFloor_ > 0 && left && *left < spaceFloor_;
}

void Journal::answered(std::uint64_t number, std::size_t bytes) {
    if (bytes == 0) return;  // never on disk: nothing to cancel
    liveBytes_ -= std::min<std::uint64_t>(liveBytes_, bytes);
    addRange(answers_, number, number);
}

// While the journal cannot be written, the answers stay here: dropped, they would make a
// restart send those records again.
void Journal::flush() {
    if (answers_.empty() || !file_ || faulty()) return;
    std::string entries;
    for (const auto& [first, last] : answers_) entries += journal::answeredLine(first, last);
    if (!written(file_->append(entries))) return;
    unsynced_ = true;
    answers_.clear();
}

bool Journal::noteMacro(std::uint64_t number, bool handedOver) {
    if (!file_) return false;
    const char kind = handedOver ? journal::kMacroHandedOver : journal::kMacroNotRun;
    if (!faulty() && written(file_->append(journal::entryLine(kind, number, {})))) {
        unsynced_ = true;
        return true;
    }
    notes_.emplace_back(kind, number);
    return false;
}

// The notes first: an answer after them settles the record whatever they say.
std::string Journal::keptEntries() const {
    std::string entries;
    for (const auto& [kind, number] : notes_) entries += journal::entryLine(kind, number, {});
    for (const auto& [first, last] : answers_) entries += journal::answeredLine(first, last);
    return entries;
}

void Journal::keptWritten() {
    notes_.clear();
    answers_.clear();
    unsynced_ = true;
}

bool Journal::catchUp(const std::string& missing) {
    if (!file_) return false;
    const std::string entries = keptEntries() + missing;
    if (!entries.empty() && !written(file_->append(entries))) return false;
    fault_.clear();
    keptWritten();
    liveBytes_ += missing.size();
    sync();
    return !faulty();
}

bool Journal::writeKept() {
    if (!keeps()) return true;
    if (!file_ || !file_->append(keptEntries())) return false;
    keptWritten();
    unsynced_ = !file_->sync();
    return true;
}

void Journal::sync() {
    if (!file_ || faulty() || !unsynced_) return;
    unsynced_ = !written(file_->sync());
}

bool Journal::compact(bool anyLive, const std::function<std::string()>& liveEntries) {
    if (!file_ || faulty()) return false;
    const std::uint64_t size = file_->size();
    if (!anyLive) {
        if (size >= kClearAt && written(file_->clear())) liveBytes_ = 0;
        return false;
    }
    const std::uint64_t dead = size - std::min(size, liveBytes_);
    // At its bound, the host waits for the room a rewrite makes.
    const bool crowded = full() && dead > liveBytes_;
    return (crowded || (dead >= kRewriteAt && dead >= 3 * liveBytes_)) && rewrite(liveEntries);
}

bool Journal::rewrite(const std::function<std::string()>& liveEntries) {
    if (!file_) return false;
    const std::string entries = liveEntries();
    if (!written(file_->replace(entries))) return false;
    fault_.clear();
    liveBytes_ = entries.size();
    // The rewrite holds only the records still waiting, with their notes.
    notes_.clear();
    answers_.clear();
    return true;
}

bool Journal::setAside(const std::vector<Numbered>& records) {
    std::string entries;
    for (const auto& [number, record] : records) entries += entryOf(number, *record);
    if (files_.appendFile(setAsidePath(), entries)) return true;
    process_.reportLine("Records could not be set aside in " + setAsidePath() +
                        "; they keep waiting.");
    return false;
}

bool Journal::written(bool ok) {
    if (!ok) {
        fault_ = file_ ? file_->lastError() : std::string();
        if (fault_.empty()) fault_ = "write error";
    }
    return ok;
}

}  // namespace orvo::excel
