#include "excel/history.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "excel/journal_entries.h"

namespace orvo::excel {
namespace {

std::string timeText(const std::tm& when) {
    char text[32];
    return {text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &when)};
}

// A history payload: the time delivered, a TAB, the record's payload.
std::optional<DeliveredRecord> readDelivered(std::string_view payload) {
    const std::size_t tab = payload.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    std::optional<KeptRecord> record = readRecordPayload(payload.substr(tab + 1));
    if (!record || record->kind != KeptRecord::Kind::Poke) return std::nullopt;
    return DeliveredRecord{std::move(*record), std::string(payload.substr(0, tab))};
}

}  // namespace

History::History(platform::Files& files, platform::Process& process,
                 std::function<std::string()> folder, std::uint64_t bound)
    : files_(files), process_(process), folder_(std::move(folder)), half_(bound / 2) {}

std::string History::path(int file) const {
    return folder_() + "\\" + (file == 0 ? kFirstName : kSecondName);
}

// Entries are made with the turn of the file they go to: a record that would take the file in
// use past half the bound starts the other one.
void History::add(const KeptRecord& record) {
    if (!open()) return;
    const std::string payload = timeText(process_.localTime()) + '\t' + recordPayload(record);
    std::string entry = journal::entryLine(journal::kRecord, turn_, payload);
    const std::uint64_t size = held_[current_]->size() + pending_.size();
    if (size > 0 && size + entry.size() > half_) {
        flush();
        startOtherFile();
        entry = journal::entryLine(journal::kRecord, turn_, payload);
    }
    pending_ += entry;
    if (pending_.size() >= kBatch) flush();
}

// Appends go on in the file of the later turn; with one file empty (never used, or emptied
// for a change of file that a crash cut short), in the other one, which is then in use or
// about to give way.
bool History::open() {
    if (opened_) return held_[0] && held_[1];
    opened_ = true;
    for (int file = 0; file < 2; ++file) held_[file] = files_.holdFile(path(file));
    if (!held_[0] || !held_[1]) {
        dropped("it cannot be opened");
        return false;
    }
    const std::uint64_t turns[2] = {turnOf(*held_[0]), turnOf(*held_[1])};
    current_ = turns[1] > turns[0] ? 1 : 0;
    turn_ = std::max<std::uint64_t>(turns[current_], 1);
    // An end torn by a crash is closed, so that it does not take the next entry with it.
    const std::uint64_t size = held_[current_]->size();
    const std::optional<std::string> last =
        size == 0 ? std::optional<std::string>("\n") : held_[current_]->read(size - 1, 1);
    tornEnd_ = !last || *last != "\n";
    return true;
}

void History::flush() {
    if (pending_.empty() || !open()) return;
    std::string batch = std::move(pending_);
    pending_.clear();
    if (tornEnd_) batch.insert(0, "\n");
    platform::HeldFile& file = *held_[current_];
    if (!file.append(batch)) return dropped(file.lastError());
    tornEnd_ = false;
    faultTold_ = false;
}

// The other file holds the oldest records: they make room.
void History::startOtherFile() {
    platform::HeldFile& other = *held_[1 - current_];
    if (!other.clear()) dropped(other.lastError());
    current_ = 1 - current_;
    ++turn_;
    tornEnd_ = false;
}

std::uint64_t History::turnOf(platform::HeldFile& file) const {
    std::uint64_t turn = 0;
    journal::EntryReader reader([&turn](const journal::Entry& entry) {
        if (turn == 0) turn = entry.number;
    });
    journal::readAll(file, reader, [&turn] { return turn != 0; });
    return turn;
}

bool History::visit(const std::function<void(DeliveredRecord&&)>& take) {
    flush();
    if (!open()) return false;
    journal::EntryReader reader([&take](const journal::Entry& entry) {
        if (entry.kind != journal::kRecord) return;
        if (std::optional<DeliveredRecord> record = readDelivered(entry.payload))
            take(std::move(*record));
    });
    // The file not in use holds the older records; a torn end of one is no part of the next.
    for (const int file : {1 - current_, current_}) {
        journal::readAll(*held_[file], reader);
        reader.feed("\n");
    }
    return true;
}

bool History::empty() {
    if (!pending_.empty()) return false;
    return !open() || (held_[0]->size() == 0 && held_[1]->size() == 0);
}

void History::dropped(const std::string& why) {
    if (faultTold_) return;
    faultTold_ = true;
    process_.reportLine("The history of delivered records cannot be written in " + path(current_) +
                        " (" + why +
                        "): the records delivered meanwhile cannot be sent again from it.");
}

std::vector<KeptRecord> readSetAsideFile(platform::Files& files, const std::string& path) {
    std::vector<KeptRecord> records;
    const std::optional<std::string> text = files.readFile(path);
    if (!text) return records;
    journal::EntryReader reader([&records](const journal::Entry& entry) {
        if (entry.kind != journal::kRecord) return;
        if (std::optional<KeptRecord> record = readRecordPayload(entry.payload))
            records.push_back(std::move(*record));
    });
    reader.feed(*text);
    return records;
}

}  // namespace orvo::excel
