#include "link/reception_step.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/macro.h"
#include "core/maker.h"
#include "core/text.h"
#include "core/windows1252.h"
#include "link/frames.h"
#include "link/tcp_link.h"

namespace orvo::link {
namespace {

constexpr std::size_t kTagLength = TERMINATOR_TAG.size();
constexpr char kPrefixFirst = COMMAND_PREFIX.front();
constexpr std::size_t npos = std::string_view::npos;

// The most bytes an unfinished frame may hold before its record is known to be
// oversized: the longest record and a terminator that may have begun.
constexpr std::size_t kMaxHeld = ReceptionStep::kMaxRecordBytes + kTagLength - 1;

// True when the text holds a CR or an LF. Most records hold none, so a short text is
// looked at eight bytes at a time, the last word overlapping the one before: a word holds
// the byte b when word ^ (b in every byte) has a zero byte. A long one goes to the
// library's search for a byte, which takes many bytes at a time.
bool hasLineEnd(std::string_view text) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    constexpr std::size_t kLongText = 64;
    if (text.size() < kWord) return text.find_first_of("\r\n") != npos;
    if (text.size() >= kLongText) return text.find('\r') != npos || text.find('\n') != npos;
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto lineEndMarks = [&text](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, kWord);
        const std::uint64_t cr = word ^ (kOnes * '\r');
        const std::uint64_t lf = word ^ (kOnes * '\n');
        return ((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf);
    };
    // No branch per word: the few words of a short text are all looked at.
    std::uint64_t marks = lineEndMarks(text.size() - kWord);
    for (std::size_t at = 0; at + kWord < text.size(); at += kWord) marks |= lineEndMarks(at);
    return (marks & kHighs) != 0;
}

// Set for the life of a run, also when a spreadsheet call fails by throwing.
class RunningFlag {
  public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

  private:
    bool& flag_;
};

}  // namespace

std::string badVersionReport(std::string_view record) {
    std::string text = "Use PalisadeHost version 6.0A or more\r\n";
    text += "Send a Screen Shot of this windows to: ";
    text += maker::kSupportEmail;
    text += " :\r\nASCII: ";
    for (const char c : record.substr(0, kReportedCodes)) {
        text += std::to_string(static_cast<unsigned char>(c));
        text += ',';
    }
    if (record.size() > kReportedCodes) text += "...";
    return text;
}

std::string recordForLog(std::string_view record) {
    std::string text = "\"";
    for (const char c : record.substr(0, kLoggedCharacters)) {
        const char32_t code = codePointOf(c);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
            text += escape;
        } else {
            text += c;
        }
    }
    text += '"';
    if (record.size() > kLoggedCharacters) text += "...";
    return text;
}

std::string unlistedReportsNotice(std::size_t count) {
    return std::to_string(count) +
           " more records were rejected while the reports above were on screen; "
           "their codes are not listed.";
}

ReceptionStep::ReceptionStep(F_MAIN& form, platform::Platform platform, ExcelCalls excel)
    : form_(form), platform_(platform), excel_(std::move(excel)) {
    form_.TIM_FORCE_IP.onTimer.connect([this] { run(); });
    form_.AFF_TCP_STATUS.onChange.connect([this] { followConnection(); });
    followConnection();
    platform_.TCPIPLISTEN.onDataArrival.connect([this](std::size_t) { run(); });
    platform_.TCPIP.onConnectionRequest.connect([this](platform::RequestId) { startConnection(); });
}

void ReceptionStep::run() {
    // The spreadsheet calls let window events run, this step's own triggers included.
    if (running_ || holdingBack()) return;
    {
        const RunningFlag flag(running_);
        if (const auto read = platform_.TCPIPLISTEN.getData(); read && !read->empty()) take(*read);
    }
    if (connectionChanged_) clear();
    connectionChanged_ = false;
}

void ReceptionStep::takeRest() {
    // A run that waits (in a spreadsheet call) cannot be entered again.
    if (running_) return;
    const RunningFlag flag(running_);
    for (std::size_t taken = 0; taken < platform::kMostTakenAtOnce;) {
        const std::optional<std::string> piece = platform_.TCPIPLISTEN.getRest();
        if (!piece || piece->empty()) break;
        if (holdingBack()) {
            platform_.process.reportLine(
                "The connection that goes still held at least " + std::to_string(piece->size()) +
                " bytes from the host, not read: there is no room for more records. The host "
                "loses them, as at any reset.");
            break;
        }
        take(*piece);
        taken += piece->size();
    }
    clear();  // an unfinished frame of the connection that goes is never joined to the next
}

bool ReceptionStep::holdingBack() const {
    return excel_.backlogged && excel_.backlogged();
}

// The tick reads what a run skipped while another one waited. It runs while a host is
// connected, and after it left until the listen check drops the socket, which may still
// hold its last bytes. Otherwise there is nothing to read: the tick stops, so an idle
// program sleeps.
void ReceptionStep::followConnection() {
    const std::string& word = form_.AFF_TCP_STATUS.caption();
    form_.TIM_FORCE_IP.setEnabled(word == tcp_status::kConnect || word == tcp_status::kClose);
}

void ReceptionStep::startConnection() {
    // A waiting run still hands on the frames it has read; it drops the tail at its end.
    if (running_) {
        connectionChanged_ = true;
    } else {
        clear();
    }
}

void ReceptionStep::clear() {
    held_.clear();
    prefixStart_.clear();
    skippingOversized_ = false;
}

void ReceptionStep::take(std::string_view read) {
    const bool noPrefix = prefixStart_.empty() && read.find(kPrefixFirst) == npos;
    if (noPrefix && held_.empty() && !skippingOversized_) {
        // The usual case: whole frames straight from the read, without a copy.
        hold(read.substr(handleFrames(read, 0)));
        return;
    }
    // A terminator may straddle the end of what was held.
    const std::size_t searchFrom = held_.size() >= kTagLength ? held_.size() - (kTagLength - 1) : 0;
    if (noPrefix) {
        held_.append(read);
    } else {
        appendWithoutPrefixes(read);
    }
    const std::size_t consumed = handleFrames(held_, searchFrom);
    held_.erase(0, consumed);
    hold(held_);
}

// One left-to-right pass: a prefix is deleted where it stands in the received bytes;
// bytes that a deletion brings together are not looked at again. The start of a prefix
// at the end of a read waits for the next read to decide.
void ReceptionStep::appendWithoutPrefixes(std::string_view read) {
    std::string joined;
    std::string_view raw = read;
    if (!prefixStart_.empty()) {
        joined = std::move(prefixStart_);
        prefixStart_.clear();
        joined.append(read);
        raw = joined;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = raw.find(kPrefixFirst, from)) != npos;) {
        held_.append(raw.substr(from, at - from));
        const std::string_view rest = raw.substr(at);
        if (rest.starts_with(COMMAND_PREFIX)) {
            from = at + COMMAND_PREFIX.size();
        } else if (rest.size() < COMMAND_PREFIX.size() && COMMAND_PREFIX.starts_with(rest)) {
            prefixStart_.assign(rest);
            return;
        } else {
            held_.push_back(kPrefixFirst);
            from = at + 1;
        }
    }
    held_.append(raw.substr(from));
}

// Hands on every record closed by a terminator; returns where the unfinished frame
// begins. `searchFrom` skips bytes already known to hold no terminator.
std::size_t ReceptionStep::handleFrames(std::string_view text, std::size_t searchFrom) {
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(TERMINATOR_TAG, searchFrom)) != npos;) {
        if (skippingOversized_) {
            skippingOversized_ = false;
        } else {
            handleRecord(text.substr(start, pos - start));
        }
        start = pos + kTagLength;
        searchFrom = start;
    }
    return start;
}

void ReceptionStep::handleRecord(std::string_view record) {
    if (record.empty()) return;  // a terminator right after another one
    if (record.size() > kMaxRecordBytes) {
        reportRejected(record, "longer than " + std::to_string(kMaxRecordBytes) + " bytes");
    } else if (!recordPassesCheck(record)) {
        reportRejected(record, std::to_string(record.size()) + " bytes, wrong check value");
    } else {
        handOn(record.substr(0, record.size() - kCheckValueLength));
    }
}

void ReceptionStep::handOn(std::string_view text) {
    // CR and LF counted in the check value but never reach the sheet. Most records hold
    // none and go on as they stand in the received bytes.
    std::string_view record = text;
    if (hasLineEnd(text)) {
        record_.assign(text);
        std::erase_if(record_, [](char c) { return c == '\r' || c == '\n'; });
        record = record_;
    }
    // The fields are read afresh for every record: NEXT_ROW moves the row. It moves (and
    // the row position file with it) before the record is kept for the sheet, so that a
    // kill between the two leaves a row unused instead of giving it to the next record too.
    const std::string row = form_.INP_CUR_ROW.text();
    excel_.NEXT_ROW();
    const std::string& macro = form_.INP_MACRO.text();
    const std::string command =
        macro.find_first_not_of(' ') != npos ? macroCommand(trimSpaces(macro)) : std::string();
    if (form_.SW_NO_DATA.value() == 0) {
        excel_.POKE_RECORD(row, form_.INP_THE_COL.text(), record, command);
    } else if (!command.empty()) {
        excel_.EXCEL_EXECUTE(command);
    }
}

// Keeps the unfinished frame for the next read, unless it has grown past the bound:
// then its record is reported once and dropped up to its terminator, keeping only the
// bytes where that terminator may have begun.
void ReceptionStep::hold(std::string_view tail) {
    if (tail.size() <= kMaxHeld) {
        if (tail.data() != held_.data()) held_.assign(tail);
        return;
    }
    if (!skippingOversized_) {
        reportRejected(tail, "longer than " + std::to_string(kMaxRecordBytes) + " bytes");
        skippingOversized_ = true;
    }
    held_.assign(tail.substr(tail.size() - (kTagLength - 1)));
}

// One report on screen at a time; the reports of records rejected meanwhile wait, each
// shown when the user answers the one before, and reception goes on. Past a bound only
// their count is kept, told in a last notice.
void ReceptionStep::reportRejected(std::string_view record, const std::string& why) {
    platform_.process.logLine("Rejected a record (" + why + "): " + recordForLog(record));
    std::string text = badVersionReport(record);
    if (!reportOnScreen_) {
        showReport(text);
    } else if (waitingReports_.size() < kMaxWaitingReports &&
               waitingReportBytes_ + text.size() <= kMaxWaitingReportBytes) {
        waitingReportBytes_ += text.size();
        waitingReports_.push_back(std::move(text));
    } else {
        ++unlistedReports_;
    }
}

void ReceptionStep::showReport(const std::string& text) {
    reportOnScreen_ = true;
    platform_.window.showNotice(text, kBadVersionTitle, platform::MessageIcon::Critical,
                                [this] { showNextReport(); });
}

void ReceptionStep::showNextReport() {
    reportOnScreen_ = false;
    if (!waitingReports_.empty()) {
        const std::string text = std::move(waitingReports_.front());
        waitingReports_.pop_front();
        waitingReportBytes_ -= text.size();
        showReport(text);
    } else if (unlistedReports_ > 0) {
        const std::string text = unlistedReportsNotice(unlistedReports_);
        unlistedReports_ = 0;
        showReport(text);
    }
}

}  // namespace orvo::link
