#pragma once
// The journal of records on their way to the sheet, in the configuration folder: every
// record is written there before it goes out, and an answer entry follows once the sheet
// has answered it, so that a restart sends again only what had no answer. Entries are
// framed and checked (journal_entries.h); nothing is synced on the way out, only when a
// record starts to wait (the delivery asks for it).
//
// An instance runs one copy at a time, the one that holds its journal, DDE_Journal.txt: a
// copy that finds it held ends. At start it also takes over the records of the journals
// DDE_Journal_<n>.txt, left by copies of the instance that ran side by side, as earlier
// versions let them. Records the user sets aside go to DDE_SetAside.txt, in the same form;
// the program never deletes them.
//
// The journal is the store of the records that wait: the delivery keeps only a window of
// them in memory and reads the others back, in order, when their turn comes. Its size has
// a bound; past it, the delivery holds the host back until answered records make room.
//
// When the journal cannot be written (a full disk, an I/O error), records are still
// delivered; the sheet's answers and the macros' notes are kept in memory meanwhile. The
// journal says it is at fault until it holds everything again: what it kept, followed by
// the records that came meanwhile, in one append (a little room is enough), or else a
// rewrite of every waiting record.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel/kept_records.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvo::excel {

class Journal {
  public:
    // The journals of copies that ran side by side: DDE_Journal_2.txt to DDE_Journal_8.txt.
    static constexpr int kSlots = 8;
    static constexpr const char* kSetAsideName = "DDE_SetAside.txt";
    // The waiting file of the program's previous version, taken over once.
    static constexpr const char* kEarlierName = "DDE_Waiting.txt";

    // `folder` gives the configuration folder.
    Journal(platform::Files& files, platform::Process& process,
            std::function<std::string()> folder);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    static constexpr std::uint64_t kDefaultLimit = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kSpaceCheckBytes = std::uint64_t{1} << 20;

    // A record that waits, as the journal is read at start.
    struct Waiting {
        std::uint64_t number;
        KeptRecord record;
        std::uint64_t offset;  // where its entry begins (or an earlier line)
        std::size_t bytes;     // of its entry; 0 when it is not on disk
    };

    // Holds this copy's journal; false when another running copy of the instance holds it.
    // A journal that cannot be opened (no folder, no access) is not held, and records are
    // then delivered without being kept.
    bool hold();
    // Holds this copy's journal when not done yet, and hands `take` the records that wait in
    // it and in the journals it takes over, oldest first; those taken over are added to it
    // first, numbered after its own. A record that `trusted` refuses is set aside instead. A
    // record whose macro was handed to the sheet is not sent again: it goes to `macroUnseen`,
    // when given. Both are noted as answered.
    void open(const std::function<bool(const KeptRecord&)>& trusted,
              const std::function<void(Waiting)>& take,
              std::vector<KeptRecord>* macroUnseen = nullptr);
    // Reads the record entries from `offset` on, in order, and hands each to `take` with the
    // offset of its line and the offset past it, until `take` returns false or the journal
    // ends. False when it could not be read.
    using RecordEntry = std::function<bool(std::uint64_t number, std::string_view payload,
                                           std::uint64_t begin, std::uint64_t end)>;
    bool readRecords(std::uint64_t offset, const RecordEntry& take);

    // The size past which the delivery holds the host back.
    void setLimit(std::uint64_t bytes) { limit_ = bytes; }
    std::uint64_t limit() const { return limit_; }
    // The free space the journal leaves on its file system for everything else (0: none).
    void setSpaceFloor(std::uint64_t bytes) { spaceFloor_ = bytes; }
    std::uint64_t spaceFloor() const { return spaceFloor_; }
    // Asks the file system how much room is left; also done after each kSpaceCheckBytes
    // appended.
    void checkSpace();
    // The room left on the file system has fallen below the floor, at the last check.
    bool lowOnSpace() const { return lowOnSpace_; }
    // The journal has reached its bound, or its file system the floor of free space.
    bool full() const { return lowOnSpace_ || (file_ && file_->size() >= limit_); }
    // The highest number an entry read at start names: new records are numbered after it.
    std::uint64_t lastNumber() const { return highest_; }
    // Where the next entry goes.
    std::uint64_t end() const { return file_ ? file_->size() : 0; }

    // Writes the record's entry; the bytes written, 0 when it is not on disk.
    std::size_t append(std::uint64_t number, const KeptRecord& record);
    // Notes that the sheet has answered the record (its entry `bytes` long, 0 when it was not
    // on disk); written with the next flush(), or kept while the journal cannot be written.
    void answered(std::uint64_t number, std::size_t bytes);
    void flush();
    // Notes at once, before the command goes, that the record's macro is handed to the sheet;
    // or, `handedOver` false, that the sheet answered it did not run it. False when the note
    // is kept instead, the journal not being writable.
    bool noteMacro(std::uint64_t number, bool handedOver);
    // Makes everything written so far durable; nothing to do when nothing was written since.
    void sync();
    // Keeps the file small: cut when nothing waits, rewritten with `liveEntries` when most of
    // it is dead. `liveEntries` returns the entries of the records still waiting. True when
    // it was rewritten.
    bool compact(bool anyWaiting, const std::function<std::string()>& liveEntries);
    // Rewrites the journal with the entries of the records still waiting; true when that
    // worked, which also ends a write error.
    bool rewrite(const std::function<std::string()>& liveEntries);
    // After a write error: appends what was kept meanwhile and `missing`, the entries of the
    // waiting records that are not on disk; true when that worked, which ends the error.
    bool catchUp(const std::string& missing);
    // While the journal cannot be written: appends the notes and answers kept meanwhile, so
    // that a restart does not send those records again; true when nothing is kept any more.
    bool writeKept();
    // Notes or answers wait to be written.
    bool keeps() const { return !notes_.empty() || !answers_.empty(); }
    // Appends the records, with their numbers, to the set-aside file; false when they could
    // not be written there.
    using Numbered = std::pair<std::uint64_t, const KeptRecord*>;
    bool setAside(const std::vector<Numbered>& records);

    // The journal entry of a record; with the note that its macro was handed over.
    static std::string entryOf(std::uint64_t number, const KeptRecord& record,
                               bool macroHandedOver = false);

    bool faulty() const { return !fault_.empty(); }
    const std::string& fault() const { return fault_; }
    std::string path() const;
    std::string setAsidePath() const;

  private:
    std::string slotPath(int slot) const;
    // Hands `take` each record of the file that has no answer, in order, with the offsets of
    // its entry; the others in that file are skipped, damage is said.
    using Found = std::function<void(std::uint64_t number, KeptRecord record, std::uint64_t begin,
                                     std::uint64_t end, bool macroHandedOver)>;
    void read(platform::HeldFile& file, const std::string& path, const Found& take);
    // A torn last line would swallow the next entry: it is closed first.
    void closeTornEnd();
    bool written(bool ok);
    std::string keptEntries() const;
    void keptWritten();

    platform::Files& files_;
    platform::Process& process_;
    std::function<std::string()> folder_;
    std::unique_ptr<platform::HeldFile> file_;
    std::uint64_t liveBytes_ = 0;  // entries of records still waiting
    std::vector<std::pair<std::uint64_t, std::uint64_t>> answers_;  // not written yet
    std::vector<std::pair<char, std::uint64_t>> notes_;             // macro notes not written yet
    std::string fault_;  // why the journal cannot be written; empty when it can
    std::uint64_t limit_ = kDefaultLimit;
    std::uint64_t spaceFloor_ = 0;
    bool lowOnSpace_ = false;
    std::uint64_t sinceSpaceCheck_ = 0;  // bytes appended since the file system was asked
    std::uint64_t highest_ = 0;
    bool unsynced_ = false;  // written since the last sync
};

}  // namespace orvo::excel
