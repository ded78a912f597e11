#pragma once
// The history of delivered records, in the configuration folder: every record whose pokes
// the sheet took, with the time it went in, so that rows a spreadsheet lost (closed without
// saving, crashed) can be sent again.
//
// Two files take turns, DDE_History_1.txt and DDE_History_2.txt: records are appended to
// one until it holds half the bound, then the other is emptied and takes over, so the two
// together never pass the bound and the oldest records go first. Each entry is a journal
// line (journal_entries.h) of kind "R": its number the file's turn (1 for the first file
// ever written, one more at each change of file, so a restart knows which one is in use),
// its payload the time delivered, a TAB, then the record's payload (kept_records.h). A line
// torn by a crash or damaged otherwise fails its check and is skipped.
//
// Records are appended in batches, never synced: at each tick of the connection monitor, when
// a batch has grown large, and at the end. A kill loses at most the records delivered since
// the last batch (about a second and a half); a crash of the system also what the system had
// not yet written to the disk. The history is an aid, not the journal: what cannot be written
// is dropped, said once on standard error and in the log.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/kept_records.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvo::excel {

struct DeliveredRecord {
    KeptRecord record;
    std::string delivered;  // "YYYY-MM-DD HH:MM:SS", local time; empty for one set aside
};

class History {
  public:
    static constexpr std::uint64_t kBound = std::uint64_t{64} << 20;
    static constexpr const char* kFirstName = "DDE_History_1.txt";
    static constexpr const char* kSecondName = "DDE_History_2.txt";

    // `folder` gives the configuration folder; `bound` the bytes both files hold at most.
    History(platform::Files& files, platform::Process& process, std::function<std::string()> folder,
            std::uint64_t bound = kBound);
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    ~History() { flush(); }

    // A record the sheet took, delivered now; written with the next batch.
    void add(const KeptRecord& record);
    // Writes what waits to be written.
    void flush();
    // Visits every record kept, oldest first, after writing what waits. False when the files
    // cannot be opened.
    bool visit(const std::function<void(DeliveredRecord&&)>& take);
    // Whether it holds records (written or not).
    bool empty();

    std::string path(int file) const;

  private:
    static constexpr std::size_t kBatch = std::size_t{64} << 10;

    bool open();
    void startOtherFile();
    // The turn of the file's first intact entry; 0 for a file without one.
    std::uint64_t turnOf(platform::HeldFile& file) const;
    void dropped(const std::string& why);

    platform::Files& files_;
    platform::Process& process_;
    std::function<std::string()> folder_;
    const std::uint64_t half_;
    std::unique_ptr<platform::HeldFile> held_[2];
    int current_ = 0;
    std::uint64_t turn_ = 1;  // of the file in use
    bool opened_ = false;
    bool tornEnd_ = false;    // the file in use does not end with a whole line
    std::string pending_;     // entries not written yet
    bool faultTold_ = false;  // since the last batch that was written
};

// The records of the set-aside file (Journal::setAside), oldest first; none when it is
// missing or cannot be read.
std::vector<KeptRecord> readSetAsideFile(platform::Files& files, const std::string& path);

}  // namespace orvo::excel
