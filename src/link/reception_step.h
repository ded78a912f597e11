#pragma once
// The reception step: turns the byte stream from the host into checked records and
// hands each good one to the spreadsheet side, in order.
//
// The stream is read as a stream: the unfinished tail of a read waits for the next read
// of the same connection, so a frame cut anywhere is still written once, whole. Command
// prefixes are deleted from the stream in one left-to-right pass; a prefix cut across
// reads waits too, so any cut of the stream into reads writes the same rows as one read.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "core/f_main.h"
#include "platform/platform.h"

namespace orvo::link {

// What the reception step calls on the spreadsheet side for each good record, in this
// order. POKE_RECORD gets the texts of INP_CUR_ROW and INP_THE_COL themselves, and the
// macro command that follows the record (empty for none), so that the two go as one;
// EXCEL_EXECUTE sends the macro command alone when the pokes are off ("Sent no data").
// While `backlogged` says so, the host's bytes are left in the socket (unset: never).
struct ExcelCalls {
    std::function<void(const std::string& row, const std::string& column, std::string_view record,
                       const std::string& macro)>
        POKE_RECORD;
    std::function<void(const std::string& command)> EXCEL_EXECUTE;
    std::function<void()> NEXT_ROW;
    std::function<bool()> backlogged = nullptr;
};

inline constexpr const char* kBadVersionTitle = "Palisade Host BAD version !";

// Codes listed in a bad-version report; a longer record's list ends with "...". This keeps
// every report short enough to lay out at once, whatever the host sent.
inline constexpr std::size_t kReportedCodes = 64;

// The bad-version report for a rejected record: three lines, the last listing the code
// of each of the record's first kReportedCodes characters.
std::string badVersionReport(std::string_view record);
// Characters of a rejected record that its log line shows.
inline constexpr std::size_t kLoggedCharacters = 64;

// A rejected record as its log line shows it: its first kLoggedCharacters characters in
// double quotes, each control character as \xNN and '\' and '"' behind a '\', then "..."
// when it is longer.
std::string recordForLog(std::string_view record);
// The notice that follows the last queued report when more records were rejected than
// the queue holds.
std::string unlistedReportsNotice(std::size_t count);

class ReceptionStep {
  public:
    // Longest record (text and check value) taken. A longer one is reported once and
    // skipped up to its terminator; this keeps the memory held for an unfinished frame
    // bounded whatever the host sends.
    static constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 20;
    // Reports waiting behind the one on screen, in number and in bytes; records rejected
    // beyond either bound are counted.
    static constexpr std::size_t kMaxWaitingReports = 100;
    static constexpr std::size_t kMaxWaitingReportBytes = 16 * 1024;

    // Runs on DataArrival of TCPIPLISTEN and on every tick of TIM_FORCE_IP, which runs only
    // while TCP_STATUS is CONNECT, or CLOSE (the socket may still hold what the host sent
    // before it left); starts afresh on every connection request of TCPIP.
    ReceptionStep(F_MAIN& form, platform::Platform platform, ExcelCalls excel);
    ReceptionStep(const ReceptionStep&) = delete;
    ReceptionStep& operator=(const ReceptionStep&) = delete;

    // Reads everything the data socket holds and hands on every complete good record.
    // A run that starts while another one waits (in a spreadsheet call), or while the
    // spreadsheet side is backlogged, returns at once; the data stays in the socket for the
    // next run, and TCP holds the host back meanwhile (also one that has closed: its socket
    // is kept until it is read).
    void run();

    // The spreadsheet side is backlogged: the host's bytes stay in the socket.
    bool holdingBack() const;

    // Before a connection is dropped or a newer one takes the socket over: what the older one
    // still holds is read and handed on while the spreadsheet side has room for it, so
    // that a host that reconnects loses nothing it sent; what is left past that is lost
    // with the connection, and said.
    void takeRest();

    // Bytes held between reads: an unfinished frame and an unfinished prefix.
    std::size_t heldBytes() const { return held_.size() + prefixStart_.size(); }

  private:
    void followConnection();
    void startConnection();
    void clear();
    void take(std::string_view read);
    void appendWithoutPrefixes(std::string_view read);
    std::size_t handleFrames(std::string_view text, std::size_t searchFrom);
    void handleRecord(std::string_view record);
    void handOn(std::string_view text);
    void hold(std::string_view tail);
    // Logs the record, then shows its report.
    void reportRejected(std::string_view record, const std::string& why);
    void showReport(const std::string& text);
    void showNextReport();

    F_MAIN& form_;
    platform::Platform platform_;
    ExcelCalls excel_;

    std::string held_;                // cleaned bytes of an unfinished frame, from its start
    std::string prefixStart_;         // raw bytes that may begin a command prefix
    bool skippingOversized_ = false;  // dropping an oversized record up to its terminator
    std::string record_;              // a record without its CR and LF; reused to spare allocations
    bool running_ = false;
    bool connectionChanged_ = false;  // a new connection came while a run was waiting
    bool reportOnScreen_ = false;
    std::deque<std::string> waitingReports_;  // shown one after the other as the user answers
    std::size_t waitingReportBytes_ = 0;
    std::size_t unlistedReports_ = 0;  // rejected while the queue was full
};

}  // namespace orvo::link
