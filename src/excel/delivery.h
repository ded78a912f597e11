#pragma once
// Delivery to the sheet. The rule: every record reaches its own row exactly once in
// effect, in the order received, followed by its macro; an outage, a restart or a kill
// changes only when, never whether or what.
//
// - Every record is numbered and written to the journal before it goes out; once the
//   sheet has answered it (taken, or refused for good), an answer entry follows, so a
//   restart sends again only the records whose answer was not written.
// - Records wait per target: the workbook topic, compared without regard to case as the
//   sheet compares it (each record keeps its own spelling). Within a target they go out
//   in order: pipelined (at most kMaxInFlight at a time, more sent once half of them are
//   answered, after their answer entries are written) while no macro is set; a record with
//   a macro is one unit, its pokes first, then, once they are answered, its macro command,
//   and the next record only after that. A command alone (Test Macro, "Sent no data")
//   goes alone.
// - A macro runs at most once per record. Its command is noted in the journal as handed
//   over before it goes; an answer that says it did not run (busy, not reachable) takes the
//   note back and the record waits; without an answer in the macro's time limit the record
//   counts as delivered, and the window and standard error say that the macro's answer was
//   not seen. A record left with the note by an earlier run counts as delivered likewise.
// - A call's outcome is the sheet's answer to that call. When a record comes back busy,
//   unreachable or unanswered, its target waits, and the records that were already on
//   their way behind it go again after it, whatever their answers: so the last write to
//   every row is its newest record. Under "All" a record is in once one notation was taken.
// - A waiting target is tried again, oldest record first, once at each tick of the
//   connection monitor and when a new record for it comes; the current one also at once
//   when the monitor's opening of its conversation is answered. Targets wait apart: a
//   former workbook is never in the way of the current one. After a call without an
//   answer, one call goes out per monitor tick until the sheet answers again.
// - A record that waits is made durable within the sync timer's interval; nothing is
//   synced while the sheet takes records at once.
// - The journal is the store of the records that wait: memory holds a window of each
//   target's records, oldest first (kWindowBytes, and kMemoryBytes for all targets), and the
//   others are read back from the journal in order when their turn comes, at start too.
//   Nothing is set aside but by the user.
// - Past the journal's bound, past kMemoryBytes of records in memory, or past kWindowBytes
//   while the journal cannot be written, the delivery is backlogged: reception leaves the
//   host's bytes in the socket, where TCP holds the host back, until delivered records
//   make room. This is said once a spell.
// - While the journal cannot be written (a full disk), records are still delivered; their
//   answers and macro notes wait in memory and are written, with the records received
//   meanwhile, at the first tick of the monitor that finds room. A stop meanwhile writes
//   what it can and says which records the next start sends again and which are lost.
//
// AFF_DDE_WAITING counts the records that wait for a reason (their target waits, or is not
// the current one); "unsaved" follows it, in red, while the journal cannot be written.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/f_main.h"
#include "core/signal.h"
#include "excel/dde_link.h"
#include "excel/journal.h"
#include "excel/kept_records.h"
#include "excel/notation.h"
#include "platform/process.h"

namespace orvo::excel {

class Delivery {
  public:
    static constexpr std::size_t kMaxInFlight = 64;
    // Memory for one target's records, and for all of them; a target with nothing in
    // memory may always hold one.
    static constexpr std::size_t kWindowBytes = std::size_t{8} << 20;
    static constexpr std::size_t kMemoryBytes = std::size_t{16} << 20;

    // `syncTimer` makes waiting records durable: enabled while a sync is due.
    Delivery(F_MAIN& form, DdeLink& link, Journal& journal, platform::Process& process,
             Timer& syncTimer);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // Reads the records that an earlier run left waiting; `trusted` says which may be sent.
    void loadWaiting(const std::function<bool(const KeptRecord&)>& trusted);
    // Sends a record behind every record of its target, or keeps it while the target waits.
    void send(KeptRecord record);
    // Each tick of the connection monitor: former targets are tried again.
    void monitorTick();
    // Before the program ends: nothing new goes out (records still received are kept for
    // the next run); once the calls on their way are answered (each has its time limit),
    // their answers are written and `done` runs, so that a clean end sends nothing again.
    // A macro on its way is not waited for: its note in the journal keeps it from going again.
    void windUp(std::function<void()> done);
    // The answer to the monitor's opening of the current workbook's conversation.
    void monitorAnswered(DdeOutcome outcome);

    // The waiting list, oldest first.
    struct WaitingRecord {
        std::uint64_t number;
        std::string target, row, received, reason, text;
    };
    std::vector<WaitingRecord> waitingRecords() const;
    // Tries every waiting target now.
    void tryNow();
    // Moves the records (those not on their way) to the set-aside file; false when that
    // file could not be written (they keep waiting).
    bool setAside(const std::vector<std::uint64_t>& numbers);

    std::size_t waiting() const;

    // A call to the current workbook or the System topic came back busy or unanswered.
    Signal<DdeOutcome> onSheetHeld;
    // The sheet took a record's pokes (its macro, if any, goes next).
    Signal<const KeptRecord&> onDelivered;
    // The journal has reached its bound, or records that it cannot hold fill the memory.
    bool backlogged() const;
    // The journal's bound (access.cfg).
    void setJournalLimit(std::uint64_t bytes) { journal_.setLimit(bytes); }
    void setJournalSpaceFloor(std::uint64_t bytes) {
        journal_.setSpaceFloor(bytes);
        journal_.checkSpace();
    }

  private:
    enum class Phase { Pokes, Command };
    struct Unit {
        std::uint64_t number = 0;
        KeptRecord record;
        std::string lane;              // its target's key
        std::size_t journalBytes = 0;  // of its entry in the journal; 0 when not on disk
        std::size_t cost = 0;          // in memory
        Phase phase = Phase::Pokes;
        bool inFlight = false;
        bool macroHandedOver = false;  // its command went to the sheet: it never goes again
        bool macroNoteKept = false;    // the note that it went waits in memory, not on disk
        bool toldUnsaved = false;      // its line on standard error: waiting, and not on disk
    };
    struct Lane {
        std::deque<Unit*> queue;  // in memory, in the order received
        // Its records kept in the journal only, by number, after those in memory: read back
        // from `readFrom` on as memory makes room.
        std::deque<std::pair<std::uint64_t, std::uint64_t>> onDisk;
        std::size_t onDiskCount = 0;
        std::uint64_t readFrom = 0;
        std::deque<Unit*> behind;      // received while the journal could not take them
        std::size_t behindMemory = 0;  // their cost, apart from the window's
        std::size_t inFlight = 0;
        std::size_t memory = 0;   // its records' cost
        bool waits = false;       // its last answer said it cannot take records now
        bool probeDue = false;    // try its oldest record once
        std::uint64_t epoch = 0;  // moves on at each failure
        std::string reason;       // why it waits
    };
    struct Attempt;

    // Keeps the record in memory, or in the journal only (at `offset`) when its target's
    // window is full or older records of it are there.
    void keep(const std::string& key, std::uint64_t number, KeptRecord record,
              std::size_t journalBytes, std::uint64_t offset);
    Unit& add(const std::string& key, std::uint64_t number, KeptRecord record,
              std::size_t journalBytes);
    bool fits(const Lane& lane, std::size_t cost) const;
    // Reads the target's next records back from the journal while its window has room.
    void readBack(Lane& lane, const std::string& key);
    // Drops the numbers before `number` from the records on disk; how many.
    std::size_t dropOnDiskBefore(Lane& lane, std::uint64_t number);
    std::string laneOf(const KeptRecord& record) const;
    std::string currentLane() const;
    void pump();
    void sendFrom(Lane& lane, const std::string& key);
    Unit* nextToSend(Lane& lane);
    void transmit(Lane& lane, const std::string& key, Unit& unit);
    void finish(const Attempt& attempt);
    void startWaiting(Lane& lane, Unit& unit, DdeOutcome outcome);
    void macroNotSeen(const KeptRecord& record, const char* when);
    // "2 records wait for the spreadsheet (busy); they are kept in ...".
    std::string waitLine(std::size_t count, const std::string& reason) const;
    void complete(Lane& lane, Unit& unit, bool setAside = false);
    // While the journal cannot be written: writes what it can, ending the fault when it can.
    void keepInJournal();
    // A stop while the journal cannot be written: which records the next start sends again,
    // and which are lost.
    void tellWhatIsNotKept();
    // Says when the host starts and stops being held back.
    void tellHoldBack();
    // The entries of the records that wait, for a rewrite of the journal; liveWritten() once
    // it is written.
    std::string liveEntries();
    void liveWritten();
    void afterPump();
    void syncTick();
    void showCount();
    std::string reasonOf(const Unit& unit) const;

    F_MAIN& form_;
    DdeLink& link_;
    NotationOrder notations_;  // under "All", the notation the sheet takes goes first
    Journal& journal_;
    platform::Process& process_;
    Timer& syncTimer_;
    const Colour waitingColour_;  // of AFF_DDE_WAITING while the journal can be written

    std::map<std::uint64_t, Unit> units_;  // every record not yet answered, by number
    std::map<std::string, Lane> lanes_;    // by target's key: its topic in upper case
    std::uint64_t nextNumber_ = 1;
    std::size_t memory_ = 0;  // what the records in memory cost
    // Of it, the records behind those on disk: held to a window's worth by holding the host
    // back, and apart from the window, which must stay free to read those on disk back.
    std::size_t behindMemory_ = 0;
    std::size_t onDisk_ = 0;  // records kept in the journal only
    bool heldBack_ = false;   // the host is held back
    bool readTold_ = false;   // the journal could not be read back, and that was said
    std::size_t inFlight_ = 0;
    std::size_t macrosInFlight_ = 0;
    std::string macroNotSeen_;  // the window's note, until a macro is answered again
    bool hung_ = false;         // a call went unanswered: one call a monitor tick until one is
    bool probeHung_ = false;    // this tick's call into a sheet that did not answer is due
    bool pumping_ = false;
    bool pumpAgain_ = false;
    bool spell_ = false;             // records wait since the last time none did
    RowList setAsideInSpell_;        // the rows of the records set aside meanwhile
    std::function<void()> woundUp_;  // runs once the calls on their way are answered
    bool windingUp_ = false;
    bool faultTold_ = false;  // the journal's write error was told
    // Records on disk that were answered or set aside, until the journal notes it: while it
    // cannot be written, a restart would send them again.
    struct Unnoted {
        std::uint64_t number;
        std::string row;
        bool macro;     // its macro would run again
        bool setAside;  // set aside rather than delivered
    };
    std::vector<Unnoted> unnoted_;
    std::vector<std::size_t> liveSizes_;  // of the entries liveEntries() made, in number order
};

}  // namespace orvo::excel
