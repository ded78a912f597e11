#pragma once
// Delivery to the sheet: every record's link set-up and pokes (or command) go out without
// waiting for the sheet, at most kMaxInFlight records at a time, and their answers come
// back in order. A record the sheet did not take for a passing reason (busy, not
// reachable, no answer in time) is kept and sent again, oldest first, once the sheet
// answers: at the monitor's next good tick or, unless a call went unanswered, at the next
// record's link set-up. A poke the sheet refused is not sent again; under "All" a record
// counts as delivered when one notation was accepted.
//
// Every record is written to the waiting file before it goes out, and the file is cut
// back when nothing waits any more; at start-up the records in it go to the sheet first.
// A newer record for the same cell range start (topic, row and column) replaces an older
// one that still waits. The records that wait are counted in AFF_DDE_WAITING.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/f_main.h"
#include "excel/dde_link.h"
#include "excel/kept_records.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvo::excel {

class Delivery {
  public:
    static constexpr std::size_t kMaxInFlight = 64;
    // Past this many bytes of waiting records, the oldest ones are dropped (with a line on
    // standard error) until a quarter of it is free again.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

    // `folder` gives the folder of the waiting file (the configuration folder).
    Delivery(F_MAIN& form, DdeLink& link, platform::Files& files, platform::Process& process,
             std::function<std::string()> folder);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    static constexpr const char* kFileName = "DDE_Waiting.txt";

    // Reads the records that an earlier run left waiting; they go first.
    void loadWaiting();
    // Sends a record behind every record before it, or keeps it while the sheet is away.
    void send(KeptRecord record);
    // The connection monitor opened the workbook conversation: the sheet answers again.
    void sheetAnswers();

    std::size_t waiting() const { return waiting_; }

  private:
    struct Entry {
        KeptRecord record;
        std::size_t bytes = 0;  // of its line in the file
        std::string cell;       // supersede key; empty for a command
        bool kept = false;      // counted as waiting
        bool inFlight = false;
    };
    using Entries = std::list<Entry>;
    struct Attempt;

    std::string filePath() const;
    Entries::iterator add(KeptRecord record, std::size_t bytes);
    void writeLine(const std::string& line);
    void pump();
    Entries::iterator nextToSend();
    void transmit(Entries::iterator entry);
    void finish(Attempt& attempt);
    void keep(Entries::iterator entry);
    void remove(Entries::iterator entry);
    void dropOverCap(std::size_t incoming);
    // Cuts the file when nothing waits, or rewrites it when most of it is delivered.
    void compact();
    // The file becomes the lines of the records held, in order.
    void rewrite();
    void showCount();

    F_MAIN& form_;
    DdeLink& link_;
    platform::Files& files_;
    platform::Process& process_;
    std::function<std::string()> folder_;

    Entries entries_;                                            // oldest first
    std::unordered_map<std::string, Entries::iterator> byCell_;  // newest entry per key
    std::size_t inFlight_ = 0;
    std::size_t waiting_ = 0;
    std::size_t liveBytes_ = 0;  // lines of the entries still held
    std::size_t fileBytes_ = 0;  // bytes in the file
    bool away_ = false;          // the last answer said the sheet does not take records now
    bool hung_ = false;          // a call went unanswered: nothing is sent before the monitor
    bool probeDue_ = false;      // a new record came while away: try the oldest one once
    bool pumping_ = false;
    bool pumpAgain_ = false;
    std::string waitReason_;  // why records started to wait, for standard error
};

}  // namespace orvo::excel
