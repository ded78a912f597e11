// Delivery to the sheet: every record reaches its own row exactly once in effect, in the
// order received, followed by its macro, whatever the sheet answers and whenever.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "core/macro.h"
#include "core/text.h"
#include "excel/journal.h"
#include "excel/journal_entries.h"
#include "excel/kept_records.h"
#include "excel/notation.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

using excel::KeptRecord;
using platform::DdeOutcome;
using Mode = fakes::FakeSpreadsheet::Mode;

// The records that wait in a journal's text: its record entries without an answer entry.
std::vector<KeptRecord> journalRecords(const std::string& text) {
    std::map<std::uint64_t, KeptRecord> records;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> answered;
    excel::journal::EntryReader reader([&](const excel::journal::Entry& entry) {
        if (entry.kind == excel::journal::kAnswered) {
            answered.emplace_back(entry.number, excel::journal::answeredUpTo(entry));
        } else if (auto record = excel::readRecordPayload(entry.payload)) {
            records[entry.number] = *record;
        }
    });
    reader.feed(text);
    EXPECT_EQ(reader.damaged(), 0u) << "the journal never holds a torn entry";
    for (const auto& [first, last] : answered)
        records.erase(records.lower_bound(first), records.upper_bound(last));
    std::vector<KeptRecord> waiting;
    for (auto& [number, record] : records) waiting.push_back(std::move(record));
    return waiting;
}

std::vector<std::string> rowsAndData(const std::vector<KeptRecord>& records) {
    std::vector<std::string> out;
    for (const KeptRecord& record : records) out.push_back(record.row + " " + record.data);
    return out;
}

class DeliveryHarness : public ExcelHarness {
  public:
    explicit DeliveryHarness(const std::string& journal = {},
                             const std::map<std::string, std::string>& left = {})
        : ExcelHarness(true, journal, left) {
        form.SW_LANGUE.select(excel::language::kEnglish);
        form.SW_ADD_DATE.setValue(0);
        form.SW_ADD_TIME.setValue(0);
        fake.files.addFile(std::string(kFolder) + kWorkbook, "");
    }

    // What the reception step does with a good record.
    void receive(const std::string& record) {
        const std::string macro = trimSpaces(form.INP_MACRO.text());
        excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), record,
                          macro.empty() ? "" : macroCommand(macro));
        excel.NEXT_ROW();
    }
    void openWorkbook() { fake.excel.topics.insert(kTopic); }
    void monitorTick() { fake.advance(form, 1500); }

    // Accepted pokes and commands in the order the sheet took them: "item data" or the command.
    const std::vector<std::string>& landed() const { return fake.excel.taken; }
    // The sheet as the accepted pokes left it: the data of each item.
    std::map<std::string, std::string> sheet() const {
        std::map<std::string, std::string> cells;
        for (const auto& poke : acceptedPokes()) cells[poke.item] = poke.data;
        return cells;
    }
    std::string journal() const { return fake.files.content(kJournal).value_or(""); }
    std::vector<KeptRecord> waitingInJournal() const { return journalRecords(journal()); }
    // Runs monitor ticks until nothing waits (or a bound passes).
    void deliverEverything() {
        for (int tick = 0; tick < 20 && !excel.delivery().waitingRecords().empty(); ++tick)
            monitorTick();
    }
};

class DeliveryTest : public ::testing::Test, public DeliveryHarness {};

// --- What becomes of one record, by the sheet's answer ---------------------------------

struct AnswerCase {
    const char* label;
    std::function<void(DeliveryHarness&)> sheetAway;  // before the record
    std::function<void(DeliveryHarness&)> sheetBack;
    bool kept;
    const char* reason;  // in the line on standard error
};

class DeliveryAnswerTest : public ::testing::TestWithParam<AnswerCase>, public DeliveryHarness {};

TEST_P(DeliveryAnswerTest, KeptOnlyWhenTheSheetMayTakeItLater) {
    const AnswerCase& c = GetParam();
    openWorkbook();
    c.sheetAway(*this);
    form.INP_CUR_ROW.setText("4");
    receive("A1");

    EXPECT_EQ(form.INP_CUR_ROW.text(), "5");  // the row moves at reception whatever happened
    EXPECT_TRUE(landed().empty());
    if (c.kept) {
        EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");
        const std::vector<KeptRecord> kept = waitingInJournal();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], (KeptRecord{KeptRecord::Kind::Poke,
                                       std::string("Excel|") + kTopic,
                                       "4",
                                       "1",
                                       "A1",
                                       {"R4C1:R4C1"},
                                       "",
                                       "2026-03-04 09:05:30"}));
        ASSERT_EQ(fake.process.reported.size(), 1u);
        EXPECT_NE(fake.process.reported[0].find(c.reason), std::string::npos)
            << fake.process.reported[0];
        EXPECT_NE(fake.process.reported[0].find(kJournal), std::string::npos);
    } else {
        EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
        EXPECT_TRUE(waitingInJournal().empty());
        EXPECT_TRUE(fake.process.reported.empty());
    }

    c.sheetBack(*this);
    monitorTick();
    EXPECT_EQ(landed(),
              c.kept ? std::vector<std::string>{"R4C1:R4C1 A1"} : std::vector<std::string>{});
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_TRUE(waitingInJournal().empty());
    monitorTick();
    EXPECT_EQ(landed().size(), c.kept ? 1u : 0u) << "each record once";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeliveryAnswerTest,
    ::testing::Values(
        AnswerCase{"Absent", [](DeliveryHarness& h) { h.fake.excel.running = false; },
                   [](DeliveryHarness& h) { h.fake.excel.running = true; }, true, "not reachable"},
        AnswerCase{"WorkbookClosed", [](DeliveryHarness& h) { h.fake.excel.topics.clear(); },
                   [](DeliveryHarness& h) { h.openWorkbook(); }, true, "not reachable"},
        AnswerCase{"Busy", [](DeliveryHarness& h) { h.fake.excel.mode = Mode::Busy; },
                   [](DeliveryHarness& h) { h.fake.excel.mode = Mode::Answering; }, true, "busy"},
        AnswerCase{"TimedOut", [](DeliveryHarness& h) { h.fake.excel.mode = Mode::Hung; },
                   [](DeliveryHarness& h) { h.fake.excel.mode = Mode::Answering; }, true,
                   "no answer"},
        // A sheet of another language refuses the English item: trying again cannot help.
        AnswerCase{"Refused", [](DeliveryHarness& h) { h.fake.excel.rowLetter = 'L'; },
                   [](DeliveryHarness&) {}, false, ""}),
    NamedByLabel{});

// --- Order, rows and macros -------------------------------------------------------------

TEST_F(DeliveryTest, KeptRecordsGoFirstOldestFirstIntoTheirOwnRowsWithTheirReceptionTime) {
    form.SW_ADD_TIME.setValue(1);
    form.INP_CUR_ROW.setText("7");
    receive("a");  // the workbook is not open
    fake.process.now.tm_sec = 31;
    receive("b");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");

    openWorkbook();
    fake.process.now.tm_sec = 59;
    receive("c");  // its coming tries the oldest kept record: the sheet answers
    EXPECT_EQ(landed(), (std::vector<std::string>{"R7C1:R7C2 a\t09:05:30", "R8C1:R8C2 b\t09:05:31",
                                                  "R9C1:R9C2 c\t09:05:59"}));
    EXPECT_EQ(form.INP_CUR_ROW.text(), "10");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

TEST_F(DeliveryTest, MacroRunsAfterItsReplayedRecord) {
    fake.excel.macros.insert("Totals");
    form.INP_MACRO.setText("Totals");
    fake.excel.running = false;
    receive("a");
    receive("b");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting") << "a record and its macro are one";

    fake.excel.running = true;
    openWorkbook();
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "[RUN(\"Totals\")]", "R2C1:R2C1 b",
                                                  "[RUN(\"Totals\")]"}));
}

// The sheet program runs (its System topic answers) but the workbook is closed: no macro
// runs before its record is in.
TEST_F(DeliveryTest, NoMacroRunsWhileItsRecordWaits) {
    fake.excel.macros.insert("M");
    form.INP_MACRO.setText("M");
    receive("a");
    receive("b");
    EXPECT_TRUE(fake.excel.commands.empty());
    EXPECT_TRUE(fake.callsStartingWith("dde.execute").empty());

    openWorkbook();
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "[RUN(\"M\")]", "R2C1:R2C1 b",
                                                  "[RUN(\"M\")]"}));
}

// A sheet that answers the workbook's opening later than anything else: the macro of a
// record goes only once its poke was answered, and the next record only after the macro.
TEST_F(DeliveryTest, WithAMacroEachRecordWaitsForTheAnswersOfTheOneBefore) {
    openWorkbook();
    fake.excel.macros.insert("M");
    form.INP_MACRO.setText("M");
    fake.excel.holdCompletions = true;
    receive("a");
    receive("b");
    auto calls = [this] {
        std::vector<std::string> out;
        for (const std::string& call : fake.log)
            if (call.rfind("dde.poke", 0) == 0 || call.rfind("dde.execute", 0) == 0)
                out.push_back(call);
        return out;
    };
    EXPECT_EQ(calls(), (std::vector<std::string>{"dde.poke R1C1:R1C1"}));
    fake.excel.releaseCompletions(2);  // a's opening and poke
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"dde.poke R1C1:R1C1", "dde.execute [RUN(\"M\")]"}));
    fake.excel.releaseCompletions(2);  // the System opening and the macro
    EXPECT_EQ(calls(), (std::vector<std::string>{"dde.poke R1C1:R1C1", "dde.execute [RUN(\"M\")]",
                                                 "dde.poke R2C1:R2C1"}));
    fake.excel.releaseCompletions();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "[RUN(\"M\")]", "R2C1:R2C1 b",
                                                  "[RUN(\"M\")]"}));
}

// After a wrap a newer record goes into the row of an older one; both are delivered, in
// order, so that the row ends with the newer.
TEST_F(DeliveryTest, NothingIsDroppedForANewerRecordOfTheSameRow) {
    form.INP_MIN_ROW.setText("1");
    form.INP_MAX_ROW.setText("2");
    for (const char* record : {"a", "b", "c"}) receive(record);  // rows 1, 2, 1
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "3 waiting");

    DeliveryHarness restarted(journal());
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "3 waiting");
    EXPECT_EQ(rowsAndData(restarted.waitingInJournal()),
              (std::vector<std::string>{"1 a", "2 b", "1 c"}));
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(),
              (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R1C1:R1C1 c"}));
}

// Under "All" each record is poked in the four notations; one accepted is delivered.
TEST_F(DeliveryTest, AllIsDeliveredWhenOneNotationIsTakenAndKeptWhileNoneCanBe) {
    form.SW_LANGUE.select(excel::language::kAll);
    openWorkbook();
    fake.excel.rowLetter = 'Z';  // a German sheet
    fake.excel.columnLetter = 'S';
    receive("a");
    EXPECT_EQ(landed(), (std::vector<std::string>{"Z1S1:Z1S1 a"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");

    fake.excel.mode = Mode::Busy;
    receive("b");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");
    fake.excel.mode = Mode::Answering;
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"Z1S1:Z1S1 a", "Z2S1:Z2S1 b"}));
    // Four pokes for the first record (English refused, then the other three); then the
    // notation taken goes first.
    EXPECT_EQ(fake.excel.pokes.size(), 5u) << "refused notations are not poked again";
}

// The answer to a call is what the sheet said to that call: an opening that failed does
// not turn an accepted poke into a failure sent again.
TEST_F(DeliveryTest, AnAcceptedPokeCountsEvenWhenItsOpeningFailed) {
    openWorkbook();
    fake.excel.holdCompletions = true;  // the poke goes out before the opening is answered
    fake.excel.script = [](const std::string& call) -> std::optional<DdeOutcome> {
        if (call.rfind("dde.initiate", 0) == 0) return DdeOutcome::NoAnswer;
        if (call.rfind("dde.poke", 0) == 0) return DdeOutcome::Accepted;
        return std::nullopt;
    };
    receive("a");
    fake.excel.releaseCompletions();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    fake.excel.script = nullptr;
    fake.excel.holdCompletions = false;
    monitorTick();
    EXPECT_EQ(landed().size(), 1u);
}

// --- Busy spells in the middle of a pipeline --------------------------------------------

// Records 1 to 5 go out together into rows 1, 2, 3, 1, 2; record 2 comes back busy while
// the others are taken. What followed it goes again after it, so each row ends with its
// newest record.
TEST_F(DeliveryTest, WhatFollowedAFailedRecordGoesAgainAfterIt) {
    form.INP_MIN_ROW.setText("1");
    form.INP_MAX_ROW.setText("3");
    openWorkbook();
    bool busyOnce = true;
    fake.excel.script = [&busyOnce](const std::string& call) -> std::optional<DdeOutcome> {
        if (call == "dde.poke R2C1:R2C1" && busyOnce) {
            busyOnce = false;
            return DdeOutcome::Busy;
        }
        return std::nullopt;
    };
    fake.excel.holdCompletions = true;
    for (int i = 1; i <= 5; ++i) receive("r" + std::to_string(i));
    fake.excel.holdCompletions = false;
    fake.excel.releaseCompletions();
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "4 waiting");

    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 r1", "R3C1:R3C1 r3", "R1C1:R1C1 r4",
                                                  "R2C1:R2C1 r5", "R2C1:R2C1 r2", "R3C1:R3C1 r3",
                                                  "R1C1:R1C1 r4", "R2C1:R2C1 r5"}));
    EXPECT_EQ(sheet(), (std::map<std::string, std::string>{
                           {"R1C1:R1C1", "r4"}, {"R2C1:R2C1", "r5"}, {"R3C1:R3C1", "r3"}}));
    EXPECT_TRUE(waitingInJournal().empty());
}

// A burst into a small wrapping range while the sheet goes busy now and then, its answers
// held back and released in uneven batches: every record lands, the sheet ends as the
// records say, and with a macro each record is followed by its macro, once, in order.
struct BurstCase {
    const char* label;
    bool macro;
};

class DeliveryBurstTest : public ::testing::TestWithParam<BurstCase>, public DeliveryHarness {};

TEST_P(DeliveryBurstTest, EveryRecordLandsAndTheSheetEndsAsTheRecordsSay) {
    constexpr int kRecords = 1500;
    form.INP_MIN_ROW.setText("1");
    form.INP_MAX_ROW.setText("6");
    openWorkbook();
    if (GetParam().macro) {
        fake.excel.macros.insert("M");
        form.INP_MACRO.setText("M");
    }
    std::mt19937 random(20296);
    fake.excel.script = [&random](const std::string&) -> std::optional<DdeOutcome> {
        if (random() % 40 == 0) return DdeOutcome::Busy;
        return std::nullopt;
    };
    fake.excel.holdCompletions = true;
    std::map<std::string, std::string> model;
    for (int i = 1; i <= kRecords; ++i) {
        const std::string row = form.INP_CUR_ROW.text();
        receive("r" + std::to_string(i));
        model["R" + row + "C1:R" + row + "C1"] = "r" + std::to_string(i);
        if (random() % 3 == 0) fake.excel.releaseCompletions(random() % 12);
        if (i % 50 == 0) monitorTick();
    }
    fake.excel.holdCompletions = false;
    fake.excel.releaseCompletions();
    fake.excel.script = nullptr;
    deliverEverything();

    EXPECT_EQ(sheet(), model);
    EXPECT_TRUE(waitingInJournal().empty());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    std::vector<std::string> firstLandings;
    for (const std::string& event : landed())
        if (std::find(firstLandings.begin(), firstLandings.end(), event) == firstLandings.end())
            firstLandings.push_back(event);
    if (GetParam().macro) {
        // Without pipelining nothing goes twice: the sheet took exactly poke, macro, poke, ...
        const std::vector<std::string> events = landed();
        ASSERT_EQ(events.size(), 2u * kRecords);
        for (int i = 0; i < kRecords; ++i) {
            EXPECT_EQ(events[2 * i].substr(events[2 * i].find(' ') + 1),
                      "r" + std::to_string(i + 1));
            EXPECT_EQ(events[2 * i + 1], "[RUN(\"M\")]");
        }
    } else {
        std::size_t records = 0;
        for (const std::string& event : firstLandings)
            records += event.find(" r") != std::string::npos;
        EXPECT_EQ(records, static_cast<std::size_t>(kRecords)) << "every record landed";
    }
}

INSTANTIATE_TEST_SUITE_P(Bursts, DeliveryBurstTest,
                         ::testing::Values(BurstCase{"Pipelined", false},
                                           BurstCase{"WithMacro", true}),
                         NamedByLabel{});

// --- Never frozen: calls overlap, and a hung sheet costs its time limit once ----------

TEST_F(DeliveryTest, RecordsGoOutWithoutWaitingForAnswersUpToTheBound) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    const std::size_t records = excel::Delivery::kMaxInFlight + 6;
    for (std::size_t i = 0; i < records; ++i) receive("r" + std::to_string(i));
    // The conversation is opened once: a poke each after it.
    EXPECT_EQ(fake.excel.callCount(), 1 + excel::Delivery::kMaxInFlight);

    fake.excel.holdCompletions = false;
    fake.excel.releaseCompletions();
    ASSERT_EQ(landed().size(), records);
    for (std::size_t i = 0; i < records; ++i) {
        const std::string row = std::to_string(i + 1);
        EXPECT_EQ(landed()[i], "R" + row + "C1:R" + row + "C1 r" + std::to_string(i));
    }
    EXPECT_TRUE(waitingInJournal().empty());
}

// After a call without an answer, the records wait and one call a monitor tick tries the
// oldest, so that a hung sheet costs its time limit once a tick at most.
TEST_F(DeliveryTest, AfterATimeOutOneRecordATickIsTriedUntilTheSheetAnswers) {
    openWorkbook();
    fake.excel.mode = Mode::Hung;
    fake.excel.holdCompletions = true;
    receive("a");
    EXPECT_EQ(fake.excel.callCount(), 2u);
    fake.excel.releaseCompletions();  // the time limit passes
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");

    receive("b");
    receive("c");
    EXPECT_EQ(fake.excel.callCount(), 2u) << "no record calls a sheet that did not answer";
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "3 waiting");

    monitorTick();  // the oldest record is tried once; the monitor's own set-up goes unanswered too
    fake.excel.releaseCompletions();
    EXPECT_EQ(fake.excel.callCount(), 5u);
    EXPECT_EQ(fake.callsStartingWith("dde.poke"),
              std::vector<std::string>(2, "dde.poke R1C1:R1C1"));
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "Excel not answering");

    fake.excel.mode = Mode::Answering;
    fake.excel.holdCompletions = false;
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R3C1:R3C1 c"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

// A record that meets a busy sheet waits; the next record's coming tries the oldest kept
// one again, once, and the new one queues behind it.
TEST_F(DeliveryTest, WhileTheSheetIsBusyEachNewRecordTriesTheOldestOnce) {
    openWorkbook();
    fake.excel.mode = Mode::Busy;
    receive("a");
    receive("b");
    EXPECT_EQ(fake.callsStartingWith("dde.initiate"),
              std::vector<std::string>(2, "dde.initiate Excel|" + std::string(kTopic)));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    fake.excel.mode = Mode::Answering;
    receive("c");
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R3C1:R3C1 c"}));
}

// --- Targets: a former workbook never delays the current one ---------------------------

TEST_F(DeliveryTest, RecordsOfAFormerWorkbookWaitApartAndAreTriedAtTheMonitorsPace) {
    receive("a");  // the workbook is not open
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");

    const std::string other = "C:\\Data\\[Other.xls]Feuil1";
    fake.files.addFile("C:\\Data\\Other.xls", "");
    fake.excel.topics.insert(other);
    form.INP_EXCEL_NAME.setText("Other.xls");
    excel.MAKE_EXCEL_TOPIC();
    const std::size_t callsBefore = fake.log.size();
    receive("b");
    EXPECT_EQ(landed(), (std::vector<std::string>{"R2C1:R2C1 b"})) << "at once, not behind a";
    for (std::size_t i = callsBefore; i < fake.log.size(); ++i)
        EXPECT_EQ(fake.log[i].find(kTopic), std::string::npos)
            << "the former workbook was not tried: " << fake.log[i];
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");
    const auto waiting = excel.delivery().waitingRecords();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].target, kTopic);
    EXPECT_EQ(waiting[0].row, "1");

    monitorTick();
    EXPECT_EQ(fake.callsStartingWith("dde.initiate Excel|" + std::string(kTopic)).size(), 2u)
        << "tried once more at the tick";
    openWorkbook();
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R2C1:R2C1 b", "R1C1:R1C1 a"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

// --- Targets: one workbook, however its name is spelled -----------------------------

// The sheet compares names without regard to case: the same workbook typed in another case
// is the same target, so its records keep one order and one waiting state.
struct SpellingCase {
    const char* label;
    const char* folder;
    const char* workbook;
    const char* sheet;
};

class DeliverySpellingTest : public ::testing::TestWithParam<SpellingCase>, public DeliveryHarness {
  public:
    // Records a and b, each with its macro, left waiting by an earlier run.
    static std::string leftWaiting() {
        DeliveryHarness earlier;
        earlier.form.INP_MACRO.setText("Totals");
        earlier.receive("a");
        earlier.receive("b");
        return earlier.journal();
    }
    static void spell(DeliveryHarness& harness) {
        const SpellingCase& c = GetParam();
        harness.form.INP_EXCEL_PATH.setText(c.folder);
        harness.form.INP_EXCEL_NAME.setText(c.workbook);
        harness.form.INP_EXCEL_SHEET.setText(c.sheet);
    }
    static void serveWithMacro(DeliveryHarness& harness) {
        harness.openWorkbook();
        harness.fake.excel.macros = {"Totals"};
        harness.form.INP_MACRO.setText("Totals");
    }
    static constexpr const char* kRun = "[RUN(\"Totals\")]";
};

TEST_P(DeliverySpellingTest, RecordsReceivedAfterARestartComeBehindThoseLeftForTheSameWorkbook) {
    DeliveryHarness restarted(leftWaiting());
    spell(restarted);
    serveWithMacro(restarted);
    restarted.form.INP_CUR_ROW.setText("3");
    restarted.receive("c");
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), (std::vector<std::string>{"R1C1:R1C1 a", kRun, "R2C1:R2C1 b",
                                                            kRun, "R3C1:R3C1 c", kRun}));
}

TEST_P(DeliverySpellingTest, TheMonitorFindingTheWorkbookSendsTheRecordsLeftForIt) {
    DeliveryHarness restarted(leftWaiting());
    spell(restarted);
    serveWithMacro(restarted);
    restarted.excel.delivery().monitorAnswered(DdeOutcome::Accepted);
    EXPECT_EQ(restarted.landed(),
              (std::vector<std::string>{"R1C1:R1C1 a", kRun, "R2C1:R2C1 b", kRun}));
}

TEST_P(DeliverySpellingTest, ARecordQueuedForTheWorkbookIsNeitherWaitingNorForAFormerOne) {
    serveWithMacro(*this);
    fake.excel.holdCompletions = true;
    receive("a");
    receive("b");  // behind a and its macro
    spell(*this);
    const auto waiting = excel.delivery().waitingRecords();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].reason, "queued");
    EXPECT_EQ(excel.delivery().waiting(), 0u);
    fake.excel.holdCompletions = false;
    fake.excel.releaseCompletions();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", kRun, "R2C1:R2C1 b", kRun}));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, DeliverySpellingTest,
    ::testing::Values(SpellingCase{"WorkbookInLowerCase", "C:\\Data\\", "log.xls", "Feuil1"},
                      SpellingCase{"FolderInUpperCase", "C:\\DATA\\", "Log.xls", "Feuil1"},
                      SpellingCase{"SheetInUpperCase", "C:\\Data\\", "Log.xls", "FEUIL1"},
                      SpellingCase{"AllInLowerCase", "c:\\data\\", "log.xls", "feuil1"}),
    NamedByLabel{});

// --- The waiting list -------------------------------------------------------------------

TEST_F(DeliveryTest, TheWaitingListShowsEachRecordAndSettingAsideMovesItToItsFile) {
    fake.excel.running = false;
    receive("first record\twith a tab");
    receive("b");
    const auto waiting = excel.delivery().waitingRecords();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].target, kTopic);
    EXPECT_EQ(waiting[0].row, "1");
    EXPECT_EQ(waiting[0].received, "2026-03-04 09:05:30");
    EXPECT_EQ(waiting[0].reason, "not reachable");
    EXPECT_EQ(waiting[0].text, "first record with a tab");
    EXPECT_EQ(waiting[1].row, "2");

    ASSERT_TRUE(excel.delivery().setAside({waiting[0].number}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");
    EXPECT_EQ(rowsAndData(journalRecords(fake.files.content(kSetAside).value_or(""))),
              (std::vector<std::string>{"1 first record\twith a tab"}));
    EXPECT_EQ(rowsAndData(waitingInJournal()), (std::vector<std::string>{"2 b"}));

    DeliveryHarness restarted(journal());
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), (std::vector<std::string>{"R2C1:R2C1 b"}));
}

TEST_F(DeliveryTest, TryNowSendsWithoutWaitingForTheMonitor) {
    fake.excel.running = false;
    receive("a");
    fake.excel.running = true;
    openWorkbook();
    excel.delivery().tryNow();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a"}));
}

// --- Memory and the journal's bound ---------------------------------------------------

const std::string kMebibyte(std::size_t{1} << 20, 'x');

// The records "1x...x" to "<count>x...x", a MiB each: more than the memory holds.
std::vector<std::string> bigRecords(int count) {
    std::vector<std::string> records;
    for (int i = 1; i <= count; ++i) records.push_back(std::to_string(i) + kMebibyte);
    return records;
}

// The pokes of those records, in their own rows, in order.
std::vector<std::string> landedInOrder(const std::vector<std::string>& records, int firstRow = 1) {
    std::vector<std::string> pokes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string row = std::to_string(firstRow + static_cast<int>(i));
        pokes.push_back("R" + row + "C1:R" + row + "C1 " + records[i]);
    }
    return pokes;
}

bool saidLine(const fakes::FakeProcess& process, std::string_view part) {
    return std::any_of(process.reported.begin(), process.reported.end(),
                       [part](const std::string& line) { return line.find(part) != line.npos; });
}

std::size_t linesSaying(const fakes::FakeProcess& process, std::string_view part) {
    return static_cast<std::size_t>(
        std::count_if(process.reported.begin(), process.reported.end(),
                      [part](const std::string& line) { return line.find(part) != line.npos; }));
}

struct WindowCase {
    const char* label;
    std::function<void(DeliveryHarness&)> before;  // the sheet as the records come
    std::function<void(DeliveryHarness&)> after;   // until it has taken them
};

class DeliveryWindowTest : public ::testing::TestWithParam<WindowCase>, public DeliveryHarness {};

// Memory holds a window of the records; the others wait in the journal alone and are read
// back in order when their turn comes. None is set aside, each lands once, in its own
// row, and the end of the wait is said only once the last one landed.
TEST_P(DeliveryWindowTest, RecordsPastTheWindowWaitInTheJournalAndComeBackInOrder) {
    const WindowCase& c = GetParam();
    const std::vector<std::string> records = bigRecords(40);
    c.before(*this);
    for (const std::string& record : records) receive(record);

    EXPECT_LE(excel.delivery().waitingRecords().size() * kMebibyte.size(),
              excel::Delivery::kWindowBytes);
    EXPECT_EQ(waitingInJournal().size(), records.size()) << "none answered yet";
    EXPECT_FALSE(excel.delivery().backlogged());
    c.after(*this);

    EXPECT_EQ(landed(), landedInOrder(records));
    EXPECT_TRUE(waitingInJournal().empty());
    EXPECT_FALSE(fake.files.content(kSetAside).has_value());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DeliveryWindowTest,
    ::testing::Values(WindowCase{"SheetAway",
                                 [](DeliveryHarness& h) {
                                     h.fake.excel.running = false;
                                     h.openWorkbook();
                                 },
                                 [](DeliveryHarness& h) {
                                     EXPECT_EQ(h.form.AFF_DDE_WAITING.caption(), "40 waiting");
                                     EXPECT_FALSE(saidLine(h.fake.process, "Every waiting record"));
                                     h.fake.excel.running = true;
                                     h.monitorTick();
                                     EXPECT_TRUE(saidLine(h.fake.process, "Every waiting record"));
                                 }},
                      WindowCase{"OnePokeBusy",
                                 [](DeliveryHarness& h) {
                                     h.openWorkbook();
                                     h.fake.excel.mode = Mode::Busy;
                                     h.fake.excel.holdCompletions = true;
                                 },
                                 [](DeliveryHarness& h) {
                                     // The busy answer comes once the burst is in: every record
                                     // waits.
                                     h.fake.excel.holdCompletions = false;
                                     h.fake.excel.releaseCompletions();
                                     h.fake.excel.mode = Mode::Answering;
                                     EXPECT_EQ(h.form.AFF_DDE_WAITING.caption(), "40 waiting");
                                     h.monitorTick();
                                 }},
                      WindowCase{"SlowSheet",
                                 [](DeliveryHarness& h) {
                                     h.openWorkbook();
                                     h.fake.excel.holdCompletions = true;
                                 },
                                 [](DeliveryHarness& h) {
                                     for (int round = 0; round < 100 && h.landed().size() < 40;
                                          ++round)
                                         h.fake.excel.releaseCompletions(1);
                                     h.fake.excel.holdCompletions = false;
                                     h.fake.excel.releaseCompletions();
                                     h.monitorTick();
                                 }}),
    NamedByLabel{});

// A journal left by an earlier run holding more than the memory: its records, and those of
// a journal taken over after them, all go, in order, none set aside.
TEST(DeliveryStartTest, ALongJournalIsReadBackInOrderNoneSetAside) {
    DeliveryHarness earlier;
    earlier.fake.excel.running = false;
    const std::vector<std::string> records = bigRecords(30);
    for (const std::string& record : records) earlier.receive(record);

    DeliveryHarness restarted(earlier.journal(),
                              {{"C:\\Glimmerstation.CFG\\DDE_Journal_2.txt", earlier.journal()}});
    EXPECT_LE(restarted.excel.delivery().waitingRecords().size() * kMebibyte.size(),
              excel::Delivery::kWindowBytes);
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "60 waiting");
    restarted.openWorkbook();
    restarted.monitorTick();

    std::vector<std::string> twice = landedInOrder(records);
    const std::vector<std::string> again = landedInOrder(records);
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(restarted.landed(), twice);
    EXPECT_FALSE(restarted.fake.files.content(ExcelHarness::kSetAside).has_value());
    EXPECT_TRUE(restarted.waitingInJournal().empty());

    // Nothing of them is sent again by the next start.
    DeliveryHarness third(restarted.journal());
    EXPECT_EQ(third.form.AFF_DDE_WAITING.caption(), "");
}

// A record the journal cannot take while older ones of its workbook wait there alone waits
// in memory behind them, and goes after them.
TEST_F(DeliveryTest, ARecordTheJournalCannotTakeGoesAfterThoseWaitingOnDisk) {
    fake.excel.running = false;
    openWorkbook();
    std::vector<std::string> records = bigRecords(20);
    for (const std::string& record : records) receive(record);
    ASSERT_LT(excel.delivery().waitingRecords().size(), records.size()) << "some on disk only";

    disk.capacity = journal().size();
    records.push_back("21 unsaved");
    receive(records.back());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "21 waiting unsaved");

    disk.capacity.reset();
    fake.excel.running = true;
    monitorTick();
    EXPECT_EQ(landed(), landedInOrder(records));
    EXPECT_TRUE(waitingInJournal().empty());
}

// A record whose entry was damaged on disk while it waited there alone costs only itself:
// the others go, in order, and the loss is said.
TEST_F(DeliveryTest, ADamagedEntryOnDiskCostsOnlyItsRecord) {
    fake.excel.running = false;
    openWorkbook();
    std::vector<std::string> records = bigRecords(20);
    for (const std::string& record : records) receive(record);
    ASSERT_LT(excel.delivery().waitingRecords().size(), 15u) << "the 15th on disk only";

    std::string damaged = journal();
    damaged[damaged.find("\t15" + kMebibyte.substr(0, 16)) + 100] = 'D';
    fake.files.addFile(kJournal, damaged);
    fake.excel.running = true;
    monitorTick();

    records.erase(records.begin() + 14);
    ASSERT_EQ(landed().size(), records.size());
    EXPECT_EQ(std::vector<std::string>(landed().begin(), landed().begin() + 14),
              landedInOrder({records.begin(), records.begin() + 14}));
    EXPECT_EQ(std::vector<std::string>(landed().begin() + 14, landed().end()),
              landedInOrder({records.begin() + 14, records.end()}, 16));
    EXPECT_TRUE(saidLine(fake.process, "1 waiting record could not be read back"));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

// Past the journal's bound the delivery is backlogged (reception holds the host back), also
// while the sheet is away; it is said once, in the window and on standard error, and ends
// once delivered records make room again.
TEST_F(DeliveryTest, PastTheJournalsBoundTheHostIsHeldBackUntilDeliveredRecordsMakeRoom) {
    constexpr std::uint64_t kLimit = std::uint64_t{4} << 20;
    excel.delivery().setJournalLimit(kLimit);
    fake.excel.running = false;
    openWorkbook();
    const std::string quarter(std::size_t{1} << 18, 'q');
    std::vector<std::string> records;
    while (!excel.delivery().backlogged() && records.size() < 100) {
        EXPECT_LT(journal().size(), kLimit);
        records.push_back(std::to_string(records.size() + 1) + quarter);
        receive(records.back());
    }
    EXPECT_GE(journal().size(), kLimit);
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(),
              std::to_string(records.size()) + " waiting host held back");
    monitorTick();  // the sheet is still away
    monitorTick();
    EXPECT_TRUE(excel.delivery().backlogged());
    EXPECT_EQ(linesSaying(fake.process, "has reached its bound (4 MiB)"), 1u);

    fake.excel.running = true;
    monitorTick();
    EXPECT_FALSE(excel.delivery().backlogged());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_EQ(linesSaying(fake.process, "read again"), 1u);
    EXPECT_LT(journal().size(), kLimit);
    EXPECT_EQ(landed().size(), records.size());
    EXPECT_FALSE(fake.files.content(kSetAside).has_value());
}

// The journal leaves a floor of free space on its file system: below it the host is held
// back, whatever room the journal's own bound leaves, and read again once there is room.
TEST_F(DeliveryTest, BelowTheFloorOfFreeSpaceTheHostIsHeldBackUntilThereIsRoom) {
    constexpr std::uint64_t kFloor = std::uint64_t{8} << 20;
    fake.files.spaceLeft = std::uint64_t{10} << 20;
    excel.delivery().setJournalSpaceFloor(kFloor);
    fake.excel.running = false;
    openWorkbook();
    const std::string quarter(std::size_t{1} << 18, 'q');
    std::vector<std::string> records;
    while (!excel.delivery().backlogged() && records.size() < 100) {
        records.push_back(std::to_string(records.size() + 1) + quarter);
        receive(records.back());
        *fake.files.spaceLeft -= std::min<std::uint64_t>(*fake.files.spaceLeft, quarter.size());
    }
    // Asked once per mebibyte written: held back within one of the floor.
    EXPECT_LE(journal().size(), (std::uint64_t{3} << 20) + quarter.size());
    EXPECT_EQ(linesSaying(fake.process, "has less than 8 MiB free"), 1u);
    monitorTick();
    EXPECT_TRUE(excel.delivery().backlogged());

    fake.files.spaceLeft = std::uint64_t{100} << 20;  // another program freed room
    monitorTick();
    EXPECT_FALSE(excel.delivery().backlogged());
    EXPECT_EQ(linesSaying(fake.process, "read again"), 1u);
    fake.excel.running = true;
    monitorTick();
    EXPECT_EQ(landed().size(), records.size());

    // A floor of 0 keeps none, and a file system that cannot tell its room holds nothing back.
    for (const auto& [floor, left] :
         {std::pair<std::uint64_t, std::optional<std::uint64_t>>{0, 0}, {kFloor, std::nullopt}}) {
        fake.files.spaceLeft = left;
        excel.delivery().setJournalSpaceFloor(floor);
        EXPECT_FALSE(excel.delivery().backlogged());
    }
}

// On a full disk records are still delivered, but those the journal cannot take fill only
// a window's worth of memory, past which the host is held back; the failing write is not tried
// again for every record, and once there is room everything is kept and delivered.
TEST_F(DeliveryTest, OnAFullDiskRecordsFillOnlyTheMemoryBoundAndWritesAreNotRetriedPerRecord) {
    disk.capacity = std::uint64_t{3} << 20;
    fake.excel.running = false;
    openWorkbook();
    std::vector<std::string> records;
    while (!excel.delivery().backlogged() && records.size() < 100) {
        records.push_back(std::to_string(records.size() + 1) + kMebibyte);
        receive(records.back());
    }
    EXPECT_GE(records.size() * kMebibyte.size(), excel::Delivery::kWindowBytes);
    EXPECT_LE(records.size() * kMebibyte.size(), excel::Delivery::kWindowBytes + (4 << 20));
    EXPECT_EQ(disk.failedWrites, 1) << "one failed write, not one per record";
    for (int tick = 1; tick <= 3; ++tick) {
        const int before = disk.failedWrites;
        monitorTick();
        EXPECT_LE(disk.failedWrites - before, 2) << "one attempt to catch up a tick";
    }
    EXPECT_TRUE(excel.delivery().backlogged());
    EXPECT_TRUE(saidLine(fake.process, "fill the memory"));

    disk.capacity.reset();
    monitorTick();
    fake.excel.running = true;
    monitorTick();
    EXPECT_EQ(landed(), landedInOrder(records));
    EXPECT_FALSE(excel.delivery().backlogged());
    EXPECT_TRUE(waitingInJournal().empty());
    EXPECT_FALSE(fake.files.content(kSetAside).has_value());
}

// --- Visible and durable -------------------------------------------------------------

// --- What standard error says, in words that fit the count ----------------------------

constexpr const char* kJournal2 = "C:\\Glimmerstation.CFG\\DDE_Journal_2.txt";

// A journal of records for the rows given, in the test workbook or in `topic`.
std::string journalOf(std::initializer_list<const char*> rows,
                      const std::string& topic = std::string("Excel|") + ExcelHarness::kTopic) {
    std::string journal;
    std::uint64_t number = 0;
    for (const char* row : rows) {
        const std::string item = std::string("R") + row + "C1:R" + row + "C1";
        journal += excel::Journal::entryOf(
            ++number, {KeptRecord::Kind::Poke, topic, row, "1", "r", {item}, "", "2026-03-04"});
    }
    return journal;
}

std::string waitLine(const char* count) {
    return std::string(count) + " (left by an earlier run); " +
           (std::string(count) == "1 record waits for the spreadsheet" ? "it is" : "they are") +
           " kept in " + ExcelHarness::kJournal + ".";
}

struct StartTextCase {
    const char* label;
    std::map<std::string, std::string> left;  // what an earlier run left, by path
    std::vector<std::string> reported;
};

class DeliveryStartTextTest : public ::testing::TestWithParam<StartTextCase> {};

TEST_P(DeliveryStartTextTest, WhatARunFindsIsToldInWordsThatFitTheCount) {
    const StartTextCase& c = GetParam();
    ExcelHarness harness(true, {}, c.left);
    EXPECT_EQ(harness.fake.process.reported, c.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DeliveryStartTextTest,
    ::testing::Values(
        StartTextCase{"OneLeft",
                      {{ExcelHarness::kJournal, journalOf({"1"})}},
                      {waitLine("1 record waits for the spreadsheet")}},
        StartTextCase{"TwoLeft",
                      {{ExcelHarness::kJournal, journalOf({"1", "2"})}},
                      {waitLine("2 records wait for the spreadsheet")}},
        StartTextCase{"OneTakenOver",
                      {{kJournal2, journalOf({"1"})}},
                      {std::string("1 waiting record taken over from ") + kJournal2 +
                           ", left by a copy that has ended.",
                       waitLine("1 record waits for the spreadsheet")}},
        StartTextCase{"TwoTakenOver",
                      {{kJournal2, journalOf({"1", "2"})}},
                      {std::string("2 waiting records taken over from ") + kJournal2 +
                           ", left by a copy that has ended.",
                       waitLine("2 records wait for the spreadsheet")}},
        StartTextCase{"OneDamaged",
                      {{ExcelHarness::kJournal, journalOf({"1"}) + "R 9 damaged\n"}},
                      {std::string("1 damaged entry of the journal ") + ExcelHarness::kJournal +
                           " was skipped.",
                       waitLine("1 record waits for the spreadsheet")}},
        StartTextCase{"TwoDamaged",
                      {{ExcelHarness::kJournal, journalOf({"1"}) + "R 9 damaged\nR 10 too\n"}},
                      {std::string("2 damaged entries of the journal ") + ExcelHarness::kJournal +
                           " were skipped.",
                       waitLine("1 record waits for the spreadsheet")}},
        StartTextCase{
            "OneUntrusted",
            {{ExcelHarness::kJournal, journalOf({"1"}, "Shell|cmd")}},
            {std::string("1 record of the journal names a topic or a command that the settings "
                         "do not make; it was set aside in ") +
             ExcelHarness::kSetAside + ", not sent."}},
        StartTextCase{
            "TwoUntrusted",
            {{ExcelHarness::kJournal, journalOf({"1", "2"}, "Shell|cmd")}},
            {std::string("2 records of the journal name a topic or a command that the settings "
                         "do not make; they were set aside in ") +
             ExcelHarness::kSetAside + ", not sent."}}),
    NamedByLabel{});

// The records are received while the sheet is away; the user sets some aside, the sheet
// comes back and takes the others.
struct SetAsideTextCase {
    const char* label;
    int records;
    std::vector<std::size_t> chosen;  // by place in the waiting list
    std::vector<std::string> reported;
};

class DeliverySetAsideTextTest : public ::testing::TestWithParam<SetAsideTextCase>,
                                 public DeliveryHarness {};

TEST_P(DeliverySetAsideTextTest, TheEndOfTheWaitSaysWhatWasSetAside) {
    const SetAsideTextCase& c = GetParam();
    fake.excel.running = false;
    for (int i = 1; i <= c.records; ++i) receive("r" + std::to_string(i));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), std::to_string(c.records) + " waiting");
    const auto waiting = excel.delivery().waitingRecords();
    std::vector<std::uint64_t> numbers;
    for (const std::size_t place : c.chosen) numbers.push_back(waiting.at(place).number);
    if (!numbers.empty()) {
        ASSERT_TRUE(excel.delivery().setAside(numbers));
    }
    fake.excel.running = true;
    openWorkbook();
    monitorTick();
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    std::vector<std::string> expected{
        "1 record waits for the spreadsheet (not reachable); it is "
        "kept in " +
        std::string(kJournal) + "."};
    expected.insert(expected.end(), c.reported.begin(), c.reported.end());
    EXPECT_EQ(fake.process.reported, expected);
}

const std::string kSetAsideIn = std::string(" set aside in ") + ExcelHarness::kSetAside;

INSTANTIATE_TEST_SUITE_P(
    Counts, DeliverySetAsideTextTest,
    ::testing::Values(
        SetAsideTextCase{
            "NoneSetAside", 2, {}, {"Every waiting record has reached the spreadsheet."}},
        SetAsideTextCase{"TheOnlyOne",
                         1,
                         {0},
                         {"1 waiting record was" + kSetAsideIn + ".",
                          "No record waits for the spreadsheet any more; 1 record was" +
                              kSetAsideIn + " (row 1)."}},
        SetAsideTextCase{"OneOfTwo",
                         2,
                         {0},
                         {"1 waiting record was" + kSetAsideIn + ".",
                          "No record waits for the spreadsheet any more; 1 record was" +
                              kSetAsideIn + " (row 1)."}},
        SetAsideTextCase{"FourOfFive",
                         5,
                         {0, 1, 2, 4},
                         {"4 waiting records were" + kSetAsideIn + ".",
                          "No record waits for the spreadsheet any more; 4 records were" +
                              kSetAsideIn + " (rows 1 to 3 and 5)."}}),
    NamedByLabel{});

TEST_F(DeliveryTest, EveryRecordIsInTheJournalBeforeItGoesOutAndAnsweredAfter) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    receive("a\tb\\c\r\n");
    const auto journalWrite =
        std::find(fake.log.begin(), fake.log.end(), "files.held.append " + std::string(kJournal));
    const auto firstCall =
        std::find_if(fake.log.begin(), fake.log.end(),
                     [](const std::string& call) { return call.rfind("dde.", 0) == 0; });
    EXPECT_LT(journalWrite, firstCall);
    EXPECT_EQ(rowsAndData(waitingInJournal()), (std::vector<std::string>{"1 a\tb\\c\r\n"}));
    fake.excel.releaseCompletions();
    EXPECT_TRUE(waitingInJournal().empty());
}

TEST_F(DeliveryTest, AWaitingRecordIsSyncedSoonAndNothingIsSyncedWhileTheSheetTakesRecords) {
    openWorkbook();
    for (int i = 0; i < 100; ++i) receive("r" + std::to_string(i));
    fake.advance(form, 1000);
    EXPECT_TRUE(fake.callsStartingWith("files.held.sync").empty());

    fake.excel.mode = Mode::Busy;
    receive("waits");
    fake.advance(form, 100);
    EXPECT_EQ(fake.callsStartingWith("files.held.sync").size(), 1u);
    fake.advance(form, 1000);
    EXPECT_EQ(fake.callsStartingWith("files.held.sync").size(), 1u) << "once, not on every tick";
}

// --- A macro runs at most once per record ------------------------------------------------

struct MacroAnswerCase {
    const char* label;
    std::function<void(DeliveryHarness&)> sheet;  // how the sheet takes the first macro
    bool ranAtOnce;                               // the first macro ran (its answer seen or not)
    const char* shown;                            // AFF_DDE_WAITING after the first record
    const char* told;                             // in the lines on standard error
};

class DeliveryMacroTest : public ::testing::TestWithParam<MacroAnswerCase>,
                          public DeliveryHarness {};

// A macro the sheet may have run is never sent again; one it says it did not run goes again
// once the sheet takes calls. Either way the second record's macro follows it, once.
TEST_P(DeliveryMacroTest, AMacroGoesAgainOnlyWhenTheSheetSaidItDidNotRun) {
    const MacroAnswerCase& c = GetParam();
    openWorkbook();
    fake.excel.macros = {"Totals"};
    form.INP_MACRO.setText("Totals");
    form.INP_CUR_ROW.setText("4");
    c.sheet(*this);
    receive("A1");
    const std::string macro = "[RUN(\"Totals\")]";
    EXPECT_EQ(landed(), c.ranAtOnce ? (std::vector<std::string>{"R4C1:R4C1 A1", macro})
                                    : (std::vector<std::string>{"R4C1:R4C1 A1"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), c.shown);
    std::string reported;
    for (const std::string& line : fake.process.reported) reported += line + "\n";
    EXPECT_NE(reported.find(c.told), std::string::npos) << reported;

    fake.excel.mode = Mode::Answering;
    fake.excel.macrosOutlastTheirLimit = false;
    fake.excel.script = nullptr;
    monitorTick();
    receive("B2");
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R4C1:R4C1 A1", macro, "R5C1:R5C1 B2", macro}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "") << "a macro answered clears the note";
    EXPECT_TRUE(waitingInJournal().empty());
}

INSTANTIATE_TEST_SUITE_P(
    MacroAnswers, DeliveryMacroTest,
    ::testing::Values(
        MacroAnswerCase{"AnswerNotSeen",
                        [](DeliveryHarness& h) { h.fake.excel.macrosOutlastTheirLimit = true; },
                        true, "macro unanswered: row 4",
                        "The macro of the record for row 4 (\"A1\") went to the spreadsheet, "
                        "but its answer was not seen"},
        MacroAnswerCase{"Busy",
                        [](DeliveryHarness& h) {
                            h.fake.excel.script = [](const std::string& call) {
                                return call.starts_with("dde.execute")
                                           ? std::optional(DdeOutcome::Busy)
                                           : std::nullopt;
                            };
                        },
                        false, "1 waiting", "busy"},
        MacroAnswerCase{"NotReachable",
                        [](DeliveryHarness& h) {
                            h.fake.excel.script = [](const std::string& call) {
                                return call == "dde.initiate Excel|System"
                                           ? std::optional(DdeOutcome::Unreachable)
                                           : std::nullopt;
                            };
                        },
                        false, "1 waiting", "not reachable"}),
    NamedByLabel{});

// The journal says which macros were handed to the sheet: whatever ended the program (a
// kill, a stop), a record whose macro went is not sent again, and the user is told.
struct MacroRestartCase {
    const char* label;
    std::vector<char> notes;  // entries after the record's: handed over, not run
    bool sentAgain;
};

class DeliveryMacroRestartTest : public ::testing::TestWithParam<MacroRestartCase> {};

TEST_P(DeliveryMacroRestartTest, ARecordWhoseMacroWentIsNeverSentAgain) {
    const MacroRestartCase& c = GetParam();
    const std::string macro = "[RUN(\"Totals\")]";
    const KeptRecord record{KeptRecord::Kind::Poke,
                            std::string("Excel|") + ExcelHarness::kTopic,
                            "7",
                            "1",
                            "A7",
                            {"R7C1:R7C1"},
                            macro,
                            "2026-03-04 09:00:00"};
    std::string journal = excel::Journal::entryOf(1, record);
    for (const char note : c.notes) journal += excel::journal::entryLine(note, 1, {});

    DeliveryHarness restarted(journal);
    restarted.form.INP_MACRO.setText("Totals");
    restarted.fake.excel.macros = {"Totals"};
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), c.sentAgain ? (std::vector<std::string>{"R7C1:R7C1 A7", macro})
                                              : std::vector<std::string>{});
    const auto& reported = restarted.fake.process.reported;
    const bool told = std::any_of(reported.begin(), reported.end(), [](const std::string& line) {
        return line.find("row 7") != std::string::npos &&
               line.find("answer was not seen") != std::string::npos;
    });
    EXPECT_EQ(told, !c.sentAgain);
    EXPECT_TRUE(restarted.waitingInJournal().empty());
}

using excel::journal::kMacroHandedOver;
using excel::journal::kMacroNotRun;

INSTANTIATE_TEST_SUITE_P(
    Notes, DeliveryMacroRestartTest,
    ::testing::Values(
        MacroRestartCase{"NoNote", {}, true},
        MacroRestartCase{"HandedOver", {kMacroHandedOver}, false},
        MacroRestartCase{"HandedOverThenNotRun", {kMacroHandedOver, kMacroNotRun}, true},
        MacroRestartCase{
            "HandedOverAgain", {kMacroHandedOver, kMacroNotRun, kMacroHandedOver}, false}),
    NamedByLabel{});

// A clean end does not wait for a macro on its way (it may run for minutes): its note in the
// journal keeps the next run from running it again.
TEST_F(DeliveryTest, WindingUpDoesNotWaitForAMacroOnItsWay) {
    openWorkbook();
    fake.excel.macros = {"Totals"};
    form.INP_MACRO.setText("Totals");
    fake.excel.script = [](const std::string& call) {
        return call.starts_with("dde.execute") ? std::optional(DdeOutcome::Accepted) : std::nullopt;
    };
    fake.excel.holdCompletions = true;
    receive("A1");
    fake.excel.releaseCompletions(2);  // the opening and the poke: the macro goes out
    ASSERT_EQ(fake.callsStartingWith("dde.execute").size(), 1u);
    bool done = false;
    excel.windUp([&done] { done = true; });
    EXPECT_TRUE(done);

    DeliveryHarness restarted(journal());
    restarted.form.INP_MACRO.setText("Totals");
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_TRUE(restarted.landed().empty());
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "macro unanswered: row 1");
}

// --- Restarts: only what had no answer goes again ---------------------------------------

struct RestartCase {
    const char* label;
    std::size_t answeredBeforeTheEnd;  // of five records on their way
};

class DeliveryRestartTest : public ::testing::TestWithParam<RestartCase>, public DeliveryHarness {};

TEST_P(DeliveryRestartTest, ARestartSendsAgainOnlyTheRecordsWithoutAnAnswer) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    for (int i = 1; i <= 5; ++i) receive("r" + std::to_string(i));
    fake.excel.releaseCompletions(1 + GetParam().answeredBeforeTheEnd);  // the opening, then pokes

    // The program ends here (killed, or stopped): a new one starts on the same journal.
    DeliveryHarness restarted(journal());
    restarted.openWorkbook();
    restarted.monitorTick();
    std::vector<std::string> expected;
    for (std::size_t i = GetParam().answeredBeforeTheEnd + 1; i <= 5; ++i) {
        const std::string row = std::to_string(i);
        expected.push_back("R" + row + "C1:R" + row + "C1 r" + row);
    }
    EXPECT_EQ(restarted.landed(), expected);
}

INSTANTIATE_TEST_SUITE_P(Restarts, DeliveryRestartTest,
                         ::testing::Values(RestartCase{"NoneAnswered", 0},
                                           RestartCase{"SomeAnswered", 3},
                                           RestartCase{"AllAnswered", 5}),
                         NamedByLabel{});

// A clean end waits for the answers of the calls on their way and writes them, so the next
// run sends none of them again; a record received meanwhile is kept for it.
TEST_F(DeliveryTest, WindingUpWaitsForTheAnswersOnTheirWaySoThatNothingGoesTwice) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    for (int i = 1; i <= 3; ++i) receive("r" + std::to_string(i));
    bool done = false;
    excel.windUp([&done] { done = true; });
    receive("late");
    EXPECT_FALSE(done);
    EXPECT_EQ(fake.excel.callCount(), 4u) << "nothing new goes out";  // one opening, three pokes
    fake.excel.releaseCompletions();
    EXPECT_TRUE(done);

    DeliveryHarness restarted(journal());
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), (std::vector<std::string>{"R4C1:R4C1 late"}));
}

// The check of an entry is the standard CRC-32 (as zlib computes it), whatever the length
// of the text and wherever it is cut into pieces that carry the check on.
TEST(DeliveryJournalTest, TheCheckIsTheStandardCrc32OfAnyTextInAnyPieces) {
    EXPECT_EQ(excel::journal::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(excel::journal::crc32(""), 0u);
    const auto bitByBit = [](std::string_view text) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : text) {
            crc ^= static_cast<unsigned char>(c);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    std::string text;
    for (int i = 0; i < 40; ++i) text.push_back(static_cast<char>(i * 37 + 200));
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view whole = std::string_view(text).substr(0, length);
        for (std::size_t cut = 0; cut <= length; ++cut) {
            EXPECT_EQ(excel::journal::crc32(whole.substr(cut),
                                            excel::journal::crc32(whole.substr(0, cut))),
                      bitByBit(whole))
                << length << " cut at " << cut;
        }
    }
}

TEST(DeliveryJournalTest, ATornOrDamagedEntryIsNeverReadAsARecord) {
    DeliveryHarness earlier;
    for (const char* record : {"a", "b", "c"}) earlier.receive(record);
    std::string journal = earlier.journal();
    const std::size_t second = journal.find('\n') + 1;
    journal[journal.find("\tb\t", second)] = '~';  // a flipped byte in the second entry
    journal.resize(journal.size() - 3);            // the last entry torn by a crash

    DeliveryHarness restarted(journal);
    EXPECT_EQ(rowsAndData(restarted.waitingInJournal()), (std::vector<std::string>{"1 a"}));
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "1 waiting");
    EXPECT_NE(
        std::find(restarted.fake.process.reported.begin(), restarted.fake.process.reported.end(),
                  "2 damaged entries of the journal " + std::string(ExcelHarness::kJournal) +
                      " were skipped."),
        restarted.fake.process.reported.end());
}

// A journal written by someone else cannot make the program poke another program or run
// another command: such records are set aside, not sent.
// Only a plain macro command is run from the journal: [RUN("name")] and nothing more.
TEST(DeliveryJournalTest, RecordsNamingAnotherTopicOrCommandAreSetAsideNotSent) {
    const KeptRecord good{KeptRecord::Kind::Poke,
                          std::string("Excel|") + ExcelHarness::kTopic,
                          "1",
                          "1",
                          "ok",
                          {"R1C1:R1C1"},
                          "",
                          "2026-03-04 09:05:30"};
    KeptRecord otherProgram = good;
    otherProgram.topic = "Shell|cmd";
    KeptRecord otherCommand = good;
    otherCommand.macro = "[SHUTDOWN()]";
    const KeptRecord command{
        KeptRecord::Kind::Execute, "Excel|System", "", "", "[RUN(\"Totals\")][QUIT()]", {}, "", ""};
    std::string journal;
    std::uint64_t number = 0;
    for (const KeptRecord* record :
         std::initializer_list<const KeptRecord*>{&otherProgram, &good, &otherCommand, &command})
        journal += excel::Journal::entryOf(++number, *record);

    DeliveryHarness restarted(journal);
    EXPECT_EQ(restarted.waitingInJournal(), (std::vector<KeptRecord>{good}));
    EXPECT_EQ(journalRecords(restarted.fake.files.content(ExcelHarness::kSetAside).value_or("")),
              (std::vector<KeptRecord>{otherProgram, otherCommand, command}));
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), (std::vector<std::string>{"R1C1:R1C1 ok"}));
    EXPECT_TRUE(restarted.fake.excel.commands.empty());
}

// --- Write errors ------------------------------------------------------------------------

TEST_F(DeliveryTest, AFullDiskIsShownRecordsAreStillDeliveredAndKeepingResumesWhenSpaceReturns) {
    openWorkbook();
    fake.files.diskFull = true;
    receive("a");
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "unsaved");
    EXPECT_EQ(form.AFF_DDE_WAITING.backColour(), colours::red);

    fake.excel.mode = Mode::Busy;
    receive("b");
    receive("c");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting unsaved");
    const auto told = [this](const std::string& words) {
        return std::count_if(
            fake.process.reported.begin(), fake.process.reported.end(),
            [&](const std::string& line) { return line.find(words) != std::string::npos; });
    };
    EXPECT_EQ(told("cannot be written"), 1) << "once per spell";
    EXPECT_EQ(told("No space left on device"), 1);
    EXPECT_EQ(told("row 2 (\"b\")"), 1) << "a record neither delivered nor kept is named";
    EXPECT_TRUE(waitingInJournal().empty());

    fake.files.diskFull = false;
    monitorTick();  // the sheet is still busy; the journal is written again
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    EXPECT_NE(form.AFF_DDE_WAITING.backColour(), colours::red);
    EXPECT_EQ(rowsAndData(waitingInJournal()), (std::vector<std::string>{"2 b", "3 c"}));

    DeliveryHarness restarted(journal());
    restarted.openWorkbook();
    restarted.monitorTick();
    EXPECT_EQ(restarted.landed(), (std::vector<std::string>{"R2C1:R2C1 b", "R3C1:R3C1 c"}));
}

// While the journal cannot be written, the sheet's answers and the macros' notes are kept
// in memory and written once it can be; a stop meanwhile writes what it can and says what
// the next start sends again and what it could not keep.
enum class Space { None, Little, Back };  // at the end; Little: appends fit, a rewrite not

struct FaultCase {
    const char* label;
    Space space;
    bool stop;                      // a clean stop; else a kill after a tick of the monitor
    std::vector<std::string> told;  // from the stop or the tick on
    std::vector<std::string> sentAgain;
};

const std::string kRun = "[RUN(\"Totals\")]";
const std::string kJournalText = ExcelHarness::kJournal;

class DeliveryFaultTest : public ::testing::TestWithParam<FaultCase>, public DeliveryHarness {
  public:
    DeliveryFaultTest() {
        openWorkbook();
        fake.excel.macros = {"Totals"};
        form.INP_MACRO.setText("Totals");
    }
    void setSpace(Space space) {
        fake.files.diskFull = space == Space::None;
        disk.nearlyFull = space == Space::Little;
    }
    // Ends as the case says; what was told from then on.
    std::vector<std::string> end(const FaultCase& c) {
        const std::size_t before = fake.process.reported.size();
        setSpace(c.space);
        bool woundUp = false;
        if (c.stop) {
            excel.windUp([&woundUp] { woundUp = true; });
            EXPECT_TRUE(woundUp);
        } else {
            monitorTick();
        }
        return {fake.process.reported.begin() + static_cast<std::ptrdiff_t>(before),
                fake.process.reported.end()};
    }
    // What a new run on the journal, once there is room again, sends.
    std::vector<std::string> restart() {
        DeliveryHarness restarted(journal());
        restarted.fake.excel.macros = {"Totals"};
        restarted.form.INP_MACRO.setText("Totals");
        restarted.openWorkbook();
        restarted.monitorTick();
        return restarted.landed();
    }
};

// Rows 1 and 2 wait, kept, while the sheet is busy; the disk fills; the sheet takes them and
// row 3, received meanwhile; row 4 then waits in memory only.
TEST_P(DeliveryFaultTest, NothingDeliveredIsSentAgainOnceTheJournalCanBeWritten) {
    const FaultCase& c = GetParam();
    fake.excel.mode = Mode::Busy;
    receive("a");
    receive("b");
    fake.files.diskFull = true;
    fake.excel.mode = Mode::Answering;
    receive("c");
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", kRun, "R2C1:R2C1 b", kRun,
                                                  "R3C1:R3C1 c", kRun}));
    fake.excel.running = false;
    receive("d");
    EXPECT_EQ(std::count(fake.process.reported.begin(), fake.process.reported.end(),
                         "Records cannot be written to " + kJournalText +
                             " (No space left on device): they are still delivered, but until "
                             "it can be written again, records received wait in memory only "
                             "and deliveries are not noted in it; a stop meanwhile says which "
                             "records would be sent again or lost."),
              1);

    EXPECT_EQ(end(c), c.told);
    EXPECT_EQ(restart(), c.sentAgain);
}

const std::vector<std::string> kKeptAgain{"Records are kept in " + kJournalText + " again."};

INSTANTIATE_TEST_SUITE_P(
    Ends, DeliveryFaultTest,
    ::testing::Values(
        FaultCase{"StopOnAFullDisk",
                  Space::None,
                  true,
                  {"2 records delivered while the journal " + kJournalText +
                       " could not be written will be sent again at the next start (rows 1 "
                       "and 2), with their macros.",
                   "1 waiting record could not be kept and is lost (row 4): the journal " +
                       kJournalText + " could not be written."},
                  {"R1C1:R1C1 a", kRun, "R2C1:R2C1 b", kRun}},
        FaultCase{"StopWithALittleRoom", Space::Little, true, kKeptAgain, {"R4C1:R4C1 d", kRun}},
        FaultCase{"StopWithRoomAgain", Space::Back, true, kKeptAgain, {"R4C1:R4C1 d", kRun}},
        FaultCase{
            "KillOnAFullDisk", Space::None, false, {}, {"R1C1:R1C1 a", kRun, "R2C1:R2C1 b", kRun}},
        FaultCase{"KillWithALittleRoom", Space::Little, false, kKeptAgain, {"R4C1:R4C1 d", kRun}},
        FaultCase{"KillWithRoomAgain", Space::Back, false, kKeptAgain, {"R4C1:R4C1 d", kRun}}),
    NamedByLabel{});

// Row 1 is kept; the disk fills while its macro is on its way, so the note that it went
// cannot be written; the program stops before the macro's answer.
class DeliveryFaultMacroTest : public DeliveryFaultTest {};

TEST_P(DeliveryFaultMacroTest, AMacroHandedOverDuringAFaultRunsAgainOnlyWhenThatIsSaid) {
    const FaultCase& c = GetParam();
    fake.excel.holdCompletions = true;
    receive("a");
    fake.files.diskFull = true;
    fake.excel.releaseCompletions();  // the poke is taken; the macro goes
    EXPECT_EQ(fake.excel.commands.size(), 1u);

    EXPECT_EQ(end(c), c.told);
    EXPECT_EQ(restart(), c.sentAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DeliveryFaultMacroTest,
    ::testing::Values(
        FaultCase{"StopOnAFullDisk",
                  Space::None,
                  true,
                  {"The macro of the record for row 1 went to the spreadsheet while the journal " +
                   kJournalText +
                   " could not be written: at the next start the record is sent again and its "
                   "macro runs again."},
                  {"R1C1:R1C1 a", kRun}},
        FaultCase{"StopWithALittleRoom", Space::Little, true, kKeptAgain, {}},
        FaultCase{"StopWithRoomAgain", Space::Back, true, kKeptAgain, {}}),
    NamedByLabel{});

// --- Copies of one instance ------------------------------------------------------------

// An instance runs one copy at a time: the one that holds its journal. Whether other copies
// of the program run says nothing: two copies started at once may each have seen none.
struct HoldCase {
    const char* label;
    bool heldByACopy;  // a running copy holds the journal
    bool exists;       // the journal was made by a copy
    bool readOnly;     // the drive
    bool otherCopies;  // other copies of the program run
    bool besideHeld;   // the running copy holds a journal beside it, taking it over
    bool holds;        // this copy may run
};

class JournalHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(JournalHoldTest, ACopyRunsUnlessAnotherCopyOfItsInstanceHoldsTheJournal) {
    const HoldCase& c = GetParam();
    fakes::FakePlatform fake;
    fake.files.addFolder(ExcelHarness::kConfigFolder);
    if (c.exists) fake.files.addFile(ExcelHarness::kJournal, "");
    fake.process.otherCopy = c.otherCopies;
    const auto folder = [] { return std::string(ExcelHarness::kConfigFolder); };
    excel::Journal running(fake.files, fake.process, folder);
    if (c.heldByACopy) {
        ASSERT_TRUE(running.hold());
    }
    const auto beside =
        c.besideHeld ? fake.files.holdFile("C:\\Glimmerstation.CFG\\DDE_Journal_2.txt") : nullptr;
    fake.files.readOnly = c.readOnly;

    for (const char* copy : {"a copy", "the next copy, once that one ended"}) {
        excel::Journal starting(fake.files, fake.process, folder);
        EXPECT_EQ(starting.hold(), c.holds) << copy;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, JournalHoldTest,
    ::testing::Values(
        HoldCase{"HeldByARunningCopy", true, true, false, true, false, false},
        HoldCase{"HeldByACopyStartedAtOnce", true, true, false, false, false, false},
        HoldCase{"HeldByACopyTakingOverAJournalBesideIt", true, true, false, true, true, false},
        HoldCase{"LeftByACopyThatEnded", false, true, false, false, false, true},
        HoldCase{"LeftBesideCopiesOfOtherInstances", false, true, false, true, false, true},
        HoldCase{"NotMadeYet", false, false, false, true, false, true},
        HoldCase{"UnwritableBesideCopiesOfOtherInstances", false, true, true, true, false, true},
        HoldCase{"NotMadeYetAndUnwritable", false, false, true, false, false, true}),
    NamedByLabel{});

// Copies of one instance that ran side by side, as earlier versions let them, left journals
// of their own: the next copy sends their records after its own journal's, each once.
TEST(DeliveryJournalTest, TheRecordsOfJournalsLeftByCopiesSideBySideAreTakenOverOnce) {
    const auto journalAt = [](int slot) {
        return "C:\\Glimmerstation.CFG\\DDE_Journal_" + std::to_string(slot) + ".txt";
    };
    DeliveryHarness next(journalOf({"1"}),
                         {{journalAt(2), journalOf({"5"})}, {journalAt(3), journalOf({"7"})}});
    EXPECT_EQ(next.form.AFF_DDE_WAITING.caption(), "3 waiting");
    EXPECT_EQ(next.fake.files.content(journalAt(2)), "");
    EXPECT_EQ(next.fake.files.content(journalAt(3)), "");
    next.openWorkbook();
    next.monitorTick();
    EXPECT_EQ(next.landed(),
              (std::vector<std::string>{"R1C1:R1C1 r", "R5C1:R5C1 r", "R7C1:R7C1 r"}));
}

}  // namespace
}  // namespace orvo::testing
