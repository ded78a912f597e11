#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "link/reception_step.h"
#include "link/tcp_link.h"

namespace orvo::link {
namespace {

using Calls = std::vector<std::string>;

const std::string kTag(TERMINATOR_TAG);
const std::string kPrefix(COMMAND_PREFIX);

// The reception step on a connected data socket, with the spreadsheet calls recorded as
// "poke row column record" (followed by " + macro" when a macro goes with the record),
// "execute command" and "next". NEXT_ROW moves INP_CUR_ROW on.
struct Receiver {
    Receiver() {
        p.TCPIPLISTEN.connected = true;
        form.AFF_TCP_STATUS.setCaption(tcp_status::kConnect);
    }

    ExcelCalls recorder() {
        return {
            [this](const std::string& row, const std::string& column, std::string_view record,
                   const std::string& macro) {
                calls.push_back("poke " + row + " " + column + " " + std::string(record) +
                                (macro.empty() ? "" : " + " + macro));
                if (duringPoke) duringPoke();
            },
            [this](const std::string& command) { calls.push_back("execute " + command); },
            [this] {
                calls.push_back("next");
                form.INP_CUR_ROW.setText(std::to_string(std::stoi(form.INP_CUR_ROW.text()) + 1));
            },
            [this] { return backlogged; }};
    }

    // Each piece arrives as one read of the socket.
    void feed(const std::vector<std::string>& reads) {
        for (const auto& read : reads) p.TCPIPLISTEN.receive(read);
    }
    std::vector<std::string> reports() const {
        std::vector<std::string> texts;
        for (const auto& notice : p.window.allNotices) texts.push_back(notice.text);
        return texts;
    }

    fakes::FakePlatform p;
    F_MAIN form;
    Calls calls;
    std::function<void()> duringPoke;
    bool backlogged = false;
    ReceptionStep step{form, p.platform(), recorder()};
};

class ReceptionTest : public testing::Test, protected Receiver {};

TEST_F(ReceptionTest, FramesOfOneReadGoToSuccessiveRows) {
    feed({recordFrame("abc") + recordFrame("12.5\r\n") + recordFrame("x")});
    EXPECT_EQ(calls,
              (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 12.5", "next", "poke 3 1 x"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(ReceptionTest, TimerTickDrainsTheSocketWithoutAnEvent) {
    p.TCPIPLISTEN.receive(recordFrame("abc"), /*raiseEvent=*/false);
    EXPECT_TRUE(calls.empty());
    p.advance(form, 10);
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc"}));
}

// Without a connection to read the tick stops, so that an idle program sleeps. After the
// host left, the socket may still hold its last bytes until the listen check drops it.
TEST_F(ReceptionTest, TickRunsOnlyWhileThereIsAConnectionToRead) {
    struct Case {
        const char* status;
        bool ticks;
    };
    for (const Case c : {Case{tcp_status::kStart, false}, Case{tcp_status::kListen, false},
                         Case{tcp_status::kError, false}, Case{tcp_status::kReset, false},
                         Case{tcp_status::kConnect, true}, Case{tcp_status::kClose, true}}) {
        form.AFF_TCP_STATUS.setCaption(c.status);
        calls.clear();
        p.TCPIPLISTEN.receive(recordFrame("abc"), /*raiseEvent=*/false);
        p.advance(form, 100);
        EXPECT_EQ(form.TIM_FORCE_IP.enabled(), c.ticks) << c.status;
        EXPECT_EQ(calls.size(), c.ticks ? 2u : 0u) << c.status;
        step.run();  // what the tick left
    }
}

// While there is no room for more records, the host's bytes stay in the socket (TCP holds
// the host back) and are read at the first tick once there is; a host that left while held
// back keeps its socket, and its last bytes are read once there is room, not before.
TEST_F(ReceptionTest, WhileBackloggedTheHostsBytesWaitInTheSocketAlsoAfterTheHostLeft) {
    TcpLink link{form, p.platform()};
    link.setHeldBack([this] { return step.holdingBack(); });
    backlogged = true;
    feed({recordFrame("a")});
    p.advance(form, 100);
    EXPECT_TRUE(calls.empty());
    backlogged = false;
    p.advance(form, 10);
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 a"}));

    calls.clear();
    backlogged = true;
    feed({recordFrame("b")});
    form.AFF_TCP_STATUS.setCaption(tcp_status::kClose);
    p.advance(form, 100);
    form.INP_IP_TCP.setText("127.0.0.1");
    link.listenCheck();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(p.TCPIPLISTEN.connected) << "the closed host's socket is kept";
    backlogged = false;
    p.advance(form, 10);
    EXPECT_EQ(calls, (Calls{"next", "poke 2 1 b"}));
}

// A host that reconnects loses nothing it sent on the connection it leaves, as long as
// there is room for it; while the host is held back no newer connection takes its place:
// the request is refused, and that is said once.
TEST_F(ReceptionTest, WhatTheOldConnectionHoldsIsReadBeforeANewOneTakesOverOnlyWithRoom) {
    TcpLink link{form, p.platform()};
    link.onTakeOver.connect([this] { step.takeRest(); });
    link.setHeldBack([this] { return step.holdingBack(); });
    p.TCPIP.onConnectionRequest.emit(1);
    backlogged = true;
    feed({recordFrame("a") + recordFrame("b") + "unfinished"});
    EXPECT_TRUE(calls.empty());

    p.TCPIP.onConnectionRequest.emit(2);
    p.TCPIP.onConnectionRequest.emit(3);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(p.TCPIPLISTEN.accepted, (std::vector<platform::RequestId>{1}));
    const auto refusals = std::count_if(
        p.process.reported.begin(), p.process.reported.end(),
        [](const std::string& line) { return line.find("was refused") != std::string::npos; });
    EXPECT_EQ(refusals, 1);

    backlogged = false;
    p.TCPIP.onConnectionRequest.emit(4);
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 a", "next", "poke 2 1 b"}));
    EXPECT_EQ(p.TCPIPLISTEN.accepted, (std::vector<platform::RequestId>{1, 4}));
    feed({recordFrame("c")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 a", "next", "poke 2 1 b", "next", "poke 3 1 c"}))
        << "the unfinished frame of the old connection is not joined to the new one";
}

// Room that runs out while the old connection is read: what is left is not taken, and the
// loss is said.
TEST_F(ReceptionTest, TheOldConnectionIsReadOnlyWhileThereIsRoom) {
    TcpLink link{form, p.platform()};
    link.onTakeOver.connect([this] { step.takeRest(); });
    link.setHeldBack([this] { return step.holdingBack(); });
    p.TCPIP.onConnectionRequest.emit(1);
    backlogged = true;
    feed({recordFrame("a")});
    backlogged = false;
    duringPoke = [this] {
        backlogged = true;
        p.TCPIPLISTEN.receive(recordFrame("b"), /*raiseEvent=*/false);
    };
    p.TCPIP.onConnectionRequest.emit(2);
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 a"}));
    EXPECT_NE(std::find_if(p.process.reported.begin(), p.process.reported.end(),
                           [](const std::string& line) {
                               return line.find("The host loses them") != std::string::npos;
                           }),
              p.process.reported.end());
}

// The same with the link setting the status as hosts come and go.
TEST_F(ReceptionTest, TickFollowsTheHostsComingAndGoing) {
    TcpLink link{form, p.platform()};
    std::vector<bool> ticking;
    const auto note = [&] { ticking.push_back(form.TIM_FORCE_IP.enabled()); };
    link.setPortAndAddress();
    link.setStartStatus();
    link.listenCheck();
    note();
    p.TCPIP.onConnectionRequest.emit(1);
    note();
    p.TCPIPLISTEN.onClose.emit();
    note();
    p.advance(form, 5000);  // the listen check
    note();
    p.TCPIP.onConnectionRequest.emit(2);
    p.TCPIPLISTEN.onError.emit("Connection reset by peer");
    note();
    EXPECT_EQ(ticking, (std::vector<bool>{false, true, true, false, false}));
}

TEST_F(ReceptionTest, EmptyRecordsAreSkippedSilently) {
    feed({kTag + recordFrame("abc") + kTag + kTag + recordFrame("x")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 x"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(ReceptionTest, BadRecordIsReportedAndTheFramesAfterItStillCount) {
    feed({recordFrame("abc") + "1234" + kTag + recordFrame("x")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 x"}));
    ASSERT_EQ(p.window.allNotices.size(), 1u);
    const auto& notice = p.window.allNotices[0];
    EXPECT_EQ(notice.title, "Palisade Host BAD version !");
    EXPECT_EQ(notice.icon, platform::MessageIcon::Critical);
    EXPECT_EQ(notice.text,
              "Use PalisadeHost version 6.0A or more\r\n"
              "Send a Screen Shot of this windows to: support@orvo.example :\r\n"
              "ASCII: 49,50,51,52,");
}

TEST_F(ReceptionTest, ReportListsTheRecordWithCrLfAndCheckValue) {
    feed({"1\r\n200dd" + kTag});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reports()[0].ends_with("\r\nASCII: 49,13,10,50,48,48,100,100,"));
    EXPECT_TRUE(calls.empty());
}

// Every report lists at most the first 64 codes, followed by "..." when the record is
// longer: a record of a megabyte must not become megabytes of text to lay out.
TEST_F(ReceptionTest, ReportListsAtMostTheFirst64Codes) {
    const auto codeLine = [](std::size_t codes, bool cut) {
        std::string line = "\r\nASCII: ";
        for (std::size_t at = 0; at < codes; ++at) line += "120,";
        return cut ? line + "..." : line;
    };
    const struct {
        const char* label;
        std::size_t recordBytes;
        std::string expectedEnd;
    } cases[] = {
        {"64 bytes, all listed", 64, codeLine(64, false)},
        {"65 bytes", 65, codeLine(64, true)},
        {"100 kB", 100 * 1000, codeLine(64, true)},
        {"at the bound", ReceptionStep::kMaxRecordBytes, codeLine(64, true)},
        {"beyond the bound", ReceptionStep::kMaxRecordBytes + 1, codeLine(64, true)},
    };
    for (const auto& c : cases) {
        Receiver receiver;
        receiver.feed({std::string(c.recordBytes, 'x') + kTag});
        ASSERT_EQ(receiver.reports().size(), 1u) << c.label;
        EXPECT_TRUE(receiver.reports()[0].ends_with(c.expectedEnd)) << c.label;
        EXPECT_LT(receiver.reports()[0].size(), 400u) << c.label;
    }
}

TEST_F(ReceptionTest, CrAndLfAreRemovedWhereverTheyStand) {
    std::string stream;
    Calls expected;
    std::vector<std::size_t> lengths{63, 64, 65, 200};  // long texts are searched otherwise
    for (std::size_t length = 1; length <= 20; ++length) lengths.push_back(length);
    for (const std::size_t length : lengths) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const char lineEnd : {'\r', '\n'}) {
                std::string text(length, 'a');
                if (at < length) text[at] = lineEnd;  // at == length: none
                stream += recordFrame(text);
                expected.push_back("next");
                expected.push_back("poke " + std::to_string(expected.size() / 2 + 1) + " 1 " +
                                   std::string(at < length ? length - 1 : length, 'a'));
            }
        }
    }
    feed({stream});
    EXPECT_EQ(calls, expected);
}

TEST_F(ReceptionTest, FrameCutAtEveryByteIsWrittenOnce) {
    const std::string frames = recordFrame("abc") + recordFrame("12.5\r\n");
    for (std::size_t cut = 0; cut <= frames.size(); ++cut) {
        calls.clear();
        form.INP_CUR_ROW.setText("1");
        feed({frames.substr(0, cut), frames.substr(cut)});
        EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 12.5"}))
            << "cut at " << cut;
        EXPECT_EQ(step.heldBytes(), 0u);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(ReceptionTest, PrefixIsDeletedAnywhereEvenInsideATerminator) {
    const std::string split =
        "a" + kPrefix + "bc0126" + kTag.substr(0, 7) + kPrefix + kTag.substr(7);
    feed({kPrefix + split + kPrefix + kPrefix});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc"}));
    EXPECT_EQ(step.heldBytes(), 0u);
}

// The deletion is one pass over the bytes received: when deleting a prefix brings the
// two halves of another one together, that one stays and counts in the record.
TEST_F(ReceptionTest, PrefixMadeByADeletionStays) {
    const std::string kept = "a" + kPrefix;
    feed({"a" + kPrefix.substr(0, 4) + kPrefix + kPrefix.substr(4) + *CHECK_VALUE(kept) + kTag});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 " + kept}));
}

TEST_F(ReceptionTest, NewConnectionStartsWithNothingHeld) {
    feed({recordFrame("abc").substr(0, 5) + kPrefix.substr(0, 3)});
    EXPECT_EQ(step.heldBytes(), 8u);
    p.TCPIP.onConnectionRequest.emit(7);
    EXPECT_EQ(step.heldBytes(), 0u);
    feed({recordFrame("x")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 x"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(ReceptionTest, SentNoDataSkipsOnlyThePoke) {
    form.SW_NO_DATA.setValue(1);
    form.INP_MACRO.setText("Totals");
    feed({recordFrame("abc") + recordFrame("x")});
    EXPECT_EQ(calls,
              (Calls{"next", "execute [RUN(\"Totals\")]", "next", "execute [RUN(\"Totals\")]"}));
    EXPECT_EQ(form.INP_CUR_ROW.text(), "3");
}

TEST_F(ReceptionTest, MacroNameIsTrimmedAndBlankMeansNone) {
    for (const auto& [macro, expected] : std::vector<std::pair<std::string, Calls>>{
             {"  Totals ", {"next", "poke 1 1 abc + [RUN(\"Totals\")]"}},
             {"   ", {"next", "poke 1 1 abc"}}}) {
        calls.clear();
        form.INP_CUR_ROW.setText("1");
        form.INP_MACRO.setText(macro);
        feed({recordFrame("abc")});
        EXPECT_EQ(calls, expected) << "macro \"" << macro << "\"";
    }
}

TEST_F(ReceptionTest, FieldsAreReadAfreshForEachRecord) {
    form.INP_MACRO.setText("M");
    duringPoke = [this] {
        form.INP_THE_COL.setText("4");
        form.INP_MACRO.setText("");
    };
    feed({recordFrame("abc") + recordFrame("x")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc + [RUN(\"M\")]", "next", "poke 2 4 x"}));
}

// One report on screen at a time; the reports of records rejected meanwhile wait and come
// one by one as the user answers, while reception goes on.
TEST_F(ReceptionTest, ReportsWaitForTheOneOnScreen) {
    feed({"bad1" + kTag + recordFrame("abc") + "bad2" + kTag});
    EXPECT_EQ(p.window.notices.size(), 1u);
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc"}));  // reception goes on meanwhile
    feed({"bad3" + kTag});
    EXPECT_EQ(p.window.allNotices.size(), 1u);
    p.window.closeNotice();
    EXPECT_EQ(p.window.notices.size(), 1u);
    feed({"bad4" + kTag});
    for (int answered = 0; answered < 3; ++answered) p.window.closeNotice();
    EXPECT_TRUE(p.window.notices.empty());
    EXPECT_EQ(reports(),
              (std::vector<std::string>{badVersionReport("bad1"), badVersionReport("bad2"),
                                        badVersionReport("bad3"), badVersionReport("bad4")}));
}

// Past the bound of waiting reports only their number is kept, told after the last one;
// the count starts again from there.
TEST_F(ReceptionTest, ReportsBeyondTheBoundAreCounted) {
    constexpr std::size_t kBeyond = 7;
    std::string stream;
    for (std::size_t at = 0; at < 1 + ReceptionStep::kMaxWaitingReports + kBeyond; ++at) {
        stream += "bad" + std::to_string(at) + kTag;
    }
    feed({stream});
    std::vector<std::string> expected;
    for (std::size_t at = 0; at <= ReceptionStep::kMaxWaitingReports; ++at) {
        expected.push_back(badVersionReport("bad" + std::to_string(at)));
    }
    expected.push_back(unlistedReportsNotice(kBeyond));
    while (!p.window.notices.empty()) p.window.closeNotice();
    EXPECT_EQ(reports(), expected);
    EXPECT_EQ(unlistedReportsNotice(kBeyond).rfind("7 more records", 0), 0u);

    feed({"again" + kTag});
    EXPECT_EQ(reports().back(), badVersionReport("again"));
}

// Long reports fill the queue's bytes before its count: the rest are counted.
TEST_F(ReceptionTest, WaitingReportsAreBoundedInBytes) {
    std::string stream;
    for (std::size_t at = 0; at <= ReceptionStep::kMaxWaitingReports; ++at) {
        stream += std::to_string(at) + std::string(100, 'x') + kTag;
    }
    feed({stream});
    while (!p.window.notices.empty()) p.window.closeNotice();
    const std::vector<std::string> shown = reports();
    ASSERT_GE(shown.size(), 3u);
    const std::size_t waited = shown.size() - 2;  // less the first one and the count
    std::size_t waitingBytes = 0;
    for (std::size_t at = 1; at <= waited; ++at) waitingBytes += shown[at].size();
    EXPECT_LE(waitingBytes, ReceptionStep::kMaxWaitingReportBytes);
    EXPECT_GT(waitingBytes + shown[1].size(), ReceptionStep::kMaxWaitingReportBytes);
    EXPECT_EQ(shown.back(), unlistedReportsNotice(ReceptionStep::kMaxWaitingReports - waited));
}

// The spreadsheet calls let window events run: the 10 ms tick and the socket's event
// must not start a second run, which would write the later data before the earlier.
TEST_F(ReceptionTest, RunsNeverOverlap) {
    duringPoke = [this] {
        if (calls.size() > 2) return;  // during the first poke only
        p.TCPIPLISTEN.receive(recordFrame("late"));
        p.advance(form, 20);
    };
    feed({recordFrame("abc") + recordFrame("def")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 def"}));
    step.run();
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5], "poke 3 1 late");
}

TEST_F(ReceptionTest, ConnectionReplacedDuringARunKeepsItsFramesAndDropsItsTail) {
    duringPoke = [this] { p.TCPIP.onConnectionRequest.emit(9); };
    feed({recordFrame("abc") + recordFrame("def") + "unfinished"});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 def"}));
    EXPECT_EQ(step.heldBytes(), 0u);
}

// --- The bound on what an unfinished frame may hold -----------------------------------

constexpr std::size_t kMax = ReceptionStep::kMaxRecordBytes;

std::string oversizedReport(const std::string& record) {
    return badVersionReport(record.substr(0, kReportedCodes)) + "...";
}

std::vector<std::string> chunks(const std::string& stream, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < stream.size(); at += size)
        pieces.push_back(stream.substr(at, size));
    return pieces;
}

TEST_F(ReceptionTest, OversizedRecordIsReportedOnceAndSkippedWithFlatMemory) {
    const std::string huge = std::string(kMax, 'x') + "0123456789" + std::string(2 * kMax, 'y');
    for (const auto& piece : chunks(huge, 64 * 1024)) {
        feed({piece});
        EXPECT_LE(step.heldBytes(), kMax + kTag.size());
    }
    EXPECT_EQ(reports(), std::vector<std::string>{oversizedReport(huge)});
    feed({"tail" + kTag.substr(0, 5), kTag.substr(5) + recordFrame("abc")});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc"}));
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(ReceptionTest, OversizedRecordInOneReadGetsTheSameReport) {
    const std::string record = std::string(kMax + 1, 'z');
    feed({record + kTag + recordFrame("abc")});
    EXPECT_EQ(reports(), std::vector<std::string>{oversizedReport(record)});
    EXPECT_EQ(calls, (Calls{"next", "poke 1 1 abc"}));
}

TEST_F(ReceptionTest, RecordAtTheBoundIsTaken) {
    const std::string text(kMax - kCheckValueLength, 'a');
    for (const auto& piece : chunks(recordFrame(text), 1000)) feed({piece});
    EXPECT_TRUE(reports().empty());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "poke 1 1 " + text);
}

// --- Any cut of the stream into reads writes what one read writes ---------------------

Calls outcome(const std::vector<std::string>& reads) {
    Receiver receiver;
    receiver.feed(reads);
    Calls result = receiver.calls;
    for (const auto& report : receiver.reports()) result.push_back("report " + report);
    return result;
}

TEST(ReceptionAgreementTest, AnyCutWritesWhatOneReadWrites) {
    const std::string kept = "k" + kPrefix;
    const std::string stream = kPrefix + "ab" + kPrefix + "c0126" + kTag.substr(0, 3) + kPrefix +
                               kTag.substr(3)   // split tag
                               + kTag           // empty
                               + "bad!" + kTag  // rejected
                               + "k" + kPrefix.substr(0, 6) + kPrefix + kPrefix.substr(6) +
                               *CHECK_VALUE(kept) + kTag  // made
                               + "\xDD\xFE" + "ORV" + "\xDD" + "0" +
                               *CHECK_VALUE(
                                   "\xDD\xFE"
                                   "ORV"
                                   "\xDD"
                                   "0") +
                               kTag  // near misses
                               + kPrefix.substr(0, 9) + "x" +
                               *CHECK_VALUE(kPrefix.substr(0, 9) + "x") + kTag + "12";
    const Calls whole = outcome({stream});
    ASSERT_EQ(whole, (Calls{"next", "poke 1 1 abc", "next", "poke 2 1 " + kept, "next",
                            "poke 3 1 \xDD\xFE"
                            "ORV\xDD"
                            "0",
                            "next", "poke 4 1 " + kPrefix.substr(0, 9) + "x",
                            "report " + badVersionReport("bad!")}));

    std::vector<std::string> bytes;
    for (const char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(outcome(bytes), whole) << "one byte per read";
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); second += 3) {
            const std::vector<std::string> reads{stream.substr(0, first),
                                                 stream.substr(first, second - first),
                                                 stream.substr(second)};
            ASSERT_EQ(outcome(reads), whole) << "cuts at " << first << " and " << second;
        }
    }
}

// --- The log of rejected records -----------------------------------------------------------

TEST_F(ReceptionTest, EachRejectedRecordIsLoggedWithItsFirstCharactersEscaped) {
    const std::string x64(64, 'x');
    const struct {
        const char* label;
        std::string stream;
        std::string logged;
    } cases[] = {
        {"wrong check value", "abc1234" + kTag,
         "Rejected a record (7 bytes, wrong check value): \"abc1234\""},
        {"control bytes, quote and backslash", std::string("a\x01\"\\\r\n\x7F", 7) + "0000" + kTag,
         "Rejected a record (11 bytes, wrong check value): \"a\\x01\\\"\\\\\\x0D\\x0A\\x7F0000\""},
        {"letters of the code page stay, its holes are escaped",
         "\xE9\x80\x81\x9D"
         "0000" +
             kTag,
         "Rejected a record (8 bytes, wrong check value): \"\xE9\x80\\x81\\x9D"
         "0000\""},
        {"65 characters", std::string(65, 'x') + kTag,
         "Rejected a record (65 bytes, wrong check value): \"" + x64 + "\"..."},
        {"beyond the bound", std::string(kMax + 1, 'x') + kTag,
         "Rejected a record (longer than " + std::to_string(kMax) + " bytes): \"" + x64 + "\"..."},
    };
    for (const auto& c : cases) {
        Receiver receiver;
        receiver.feed({recordFrame("good") + c.stream + recordFrame("after")});
        EXPECT_EQ(receiver.p.process.logged, Calls{c.logged}) << c.label;
        EXPECT_TRUE(receiver.p.process.reported.empty()) << c.label;
        EXPECT_EQ(receiver.calls.size(), 4u) << c.label << ": the good records go on";
    }
}

// Rejected while its report waits, or while the reports are past their bound: each record
// still has its line.
TEST_F(ReceptionTest, RecordsRejectedWhileAReportIsOnScreenAreLoggedToo) {
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += "bad" + std::to_string(i) + kTag;
    feed({stream});
    ASSERT_EQ(p.process.logged.size(), 300u);
    EXPECT_EQ(p.process.logged[299], "Rejected a record (6 bytes, wrong check value): \"bad299\"");
}

}  // namespace
}  // namespace orvo::link
