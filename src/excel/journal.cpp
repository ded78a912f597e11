#include "excel/journal.h"

#include <algorithm>
#include <deque>
#include <set>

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

// Feeds the whole file to the reader, a piece at a time; false when reading failed.
bool readAll(platform::HeldFile& file, journal::EntryReader& reader) {
    for (std::uint64_t offset = 0;;) {
        const std::optional<std::string> piece = file.read(offset, kReadChunk);
        if (!piece) return false;
        if (piece->empty()) return true;
        reader.feed(*piece);
        offset += piece->size();
    }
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

std::vector<Journal::Waiting> Journal::open(const std::function<bool(const KeptRecord&)>& trusted,
                                            std::size_t maxBytes,
                                            std::vector<KeptRecord>* macroUnseen) {
    std::vector<KeptRecord> unseen;
    if (!file_) hold();
    if (!file_) {
        fault_ = "cannot be opened";
        process_.reportLine("Records cannot be kept: the journal " + path() + " cannot be opened.");
        return {};
    }
    std::vector<Waiting> waiting = read(*file_, path(), maxBytes, unseen);

    // The journals of copies that ran beside this one's: nobody holds them any more.
    std::vector<std::unique_ptr<platform::HeldFile>> adopted;
    for (int slot = 2; slot <= kSlots; ++slot) {
        const std::string other = slotPath(slot);
        if (!files_.fileExists(other)) continue;
        std::unique_ptr<platform::HeldFile> file = files_.holdFile(other);
        if (!file || file->size() == 0) continue;
        std::vector<Waiting> more = read(*file, other, maxBytes, unseen);
        process_.reportLine(counted(more.size(), "waiting record", "waiting records") +
                            " taken over from " + other + ", left by a copy that has ended.");
        std::move(more.begin(), more.end(), std::back_inserter(waiting));
        adopted.push_back(std::move(file));
    }
    const std::string earlier = folder_() + "\\" + kEarlierName;
    const std::optional<std::string> earlierText = files_.readFile(earlier);
    if (earlierText) {
        for (KeptRecord& record : readEarlierWaitingFile(*earlierText))
            waiting.push_back({0, std::move(record)});
    }
    setAsideUntrusted(waiting, trusted);
    keepWithin(waiting, maxBytes);

    std::string entries;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        waiting[i].number = i + 1;
        entries += entryOf(waiting[i].number, waiting[i].record);
    }
    // Renumbered from 1 in a journal of their own; with nothing waiting, cut in place.
    const bool ok =
        entries.empty() ? file_->size() == 0 || file_->clear() : file_->replace(entries);
    if (written(ok)) {
        liveBytes_ = entries.size();
        for (const auto& file : adopted) file->clear();
        if (earlierText) files_.removeFile(earlier);
    }
    if (macroUnseen) *macroUnseen = std::move(unseen);
    return waiting;
}

// Two passes, so that memory holds only what still waits: the answers first, then the
// records that have none, of which the oldest past `maxBytes` are set aside as they come.
std::vector<Journal::Waiting> Journal::read(platform::HeldFile& file, const std::string& path,
                                            std::size_t maxBytes,
                                            std::vector<KeptRecord>& macroUnseen) {
    Ranges answered;
    std::set<std::uint64_t> macroHandedOver;
    journal::EntryReader answers([&](const journal::Entry& entry) {
        if (entry.kind == journal::kMacroHandedOver) macroHandedOver.insert(entry.number);
        if (entry.kind == journal::kMacroNotRun) macroHandedOver.erase(entry.number);
        if (entry.kind != journal::kAnswered) return;
        if (const std::uint64_t last = journal::answeredUpTo(entry))
            addRange(answered, entry.number, last);
    });
    bool complete = readAll(file, answers);
    mergeRanges(answered);

    std::deque<Waiting> waiting;
    std::size_t cost = 0;
    std::string overflow;  // entries on their way to the set-aside file
    std::size_t setAsideCount = 0;
    std::uint64_t lastNumber = 0;
    std::size_t unreadable = 0;
    journal::EntryReader records([&](const journal::Entry& entry) {
        if (entry.kind != journal::kRecord || inRanges(answered, entry.number)) return;
        if (entry.number <= lastNumber) return;  // written twice
        std::optional<KeptRecord> record = readRecordPayload(entry.payload);
        if (!record) {
            ++unreadable;
            return;
        }
        lastNumber = entry.number;
        if (macroHandedOver.contains(entry.number)) {
            macroUnseen.push_back(std::move(*record));
            return;
        }
        cost += memoryCost(*record);
        waiting.push_back({entry.number, std::move(*record)});
        while (cost > maxBytes && waiting.size() > 1) {
            cost -= memoryCost(waiting.front().record);
            overflow += entryOf(waiting.front().number, waiting.front().record);
            waiting.pop_front();
            ++setAsideCount;
        }
        if (overflow.size() >= kReadChunk && files_.appendFile(setAsidePath(), overflow))
            overflow.clear();
    });
    complete = readAll(file, records) && complete;
    if (!overflow.empty() && !files_.appendFile(setAsidePath(), overflow))
        process_.reportLine("Records could not be set aside in " + setAsidePath() + ".");
    if (setAsideCount > 0)
        process_.reportLine(
            std::to_string(setAsideCount) + " of the oldest records of the journal " + path +
            plural(setAsideCount, " was", " were") + " set aside in " + setAsidePath() +
            plural(setAsideCount, ": it", ": they") + " passed the memory bound.");
    const std::size_t damaged = records.damaged() + unreadable;
    if (!complete)
        process_.reportLine("The journal " + path +
                            " could not be read to its end: " + file.lastError() + ".");
    if (damaged > 0)
        process_.reportLine(counted(damaged, "damaged entry", "damaged entries") +
                            " of the journal " + path + plural(damaged, " was", " were") +
                            " skipped.");
    return {std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end())};
}

void Journal::setAsideUntrusted(std::vector<Waiting>& waiting,
                                const std::function<bool(const KeptRecord&)>& trusted) {
    std::vector<Numbered> refused;
    for (const Waiting& entry : waiting) {
        if (!trusted(entry.record)) refused.emplace_back(entry.number, &entry.record);
    }
    if (refused.empty()) return;
    if (!setAside(refused)) return;  // they stay in the journal, and wait
    const std::size_t count = refused.size();
    process_.reportLine(
        counted(count, "record of the journal names", "records of the journal name") +
        " a topic or a command that the settings do not make; " +
        plural(count, "it was", "they were") + " set aside in " + setAsidePath() + ", not sent.");
    std::erase_if(waiting, [&trusted](const Waiting& entry) { return !trusted(entry.record); });
}

void Journal::keepWithin(std::vector<Waiting>& waiting, std::size_t maxBytes) {
    std::size_t cost = 0;
    auto keepFrom = waiting.end();
    while (keepFrom != waiting.begin()) {
        const std::size_t more = memoryCost(std::prev(keepFrom)->record);
        if (cost + more > maxBytes) break;
        cost += more;
        --keepFrom;
    }
    if (keepFrom == waiting.begin()) return;
    std::vector<Numbered> oldest;
    for (auto entry = waiting.begin(); entry != keepFrom; ++entry)
        oldest.emplace_back(entry->number, &entry->record);
    if (!setAside(oldest)) return;
    process_.reportLine(std::to_string(oldest.size()) + " of the oldest waiting records" +
                        plural(oldest.size(), " was", " were") + " set aside in " + setAsidePath() +
                        ": the records waiting for the spreadsheet passed the memory bound.");
    waiting.erase(waiting.begin(), keepFrom);
}

std::size_t Journal::append(std::uint64_t number, const KeptRecord& record) {
    if (!file_ || faulty()) return 0;
    const std::string entry = entryOf(number, record);
    if (!written(file_->append(entry))) return 0;
    unsynced_ = true;
    liveBytes_ += entry.size();
    return entry.size();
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
    return dead >= kRewriteAt && dead >= 3 * liveBytes_ && rewrite(liveEntries);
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
