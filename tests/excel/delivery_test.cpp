// Delivery to the sheet: records the sheet cannot take now are kept, durably, and reach it
// later in their own rows, oldest first, once each.
#include <gtest/gtest.h>

#include <functional>

#include "core/macro.h"
#include "core/text.h"
#include "excel/kept_records.h"
#include "excel/notation.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

using excel::KeptRecord;
using Mode = fakes::FakeSpreadsheet::Mode;

class DeliveryHarness : public ExcelHarness {
  public:
    DeliveryHarness() {
        form.SW_LANGUE.select(excel::language::kEnglish);
        form.SW_ADD_DATE.setValue(0);
        form.SW_ADD_TIME.setValue(0);
        fake.files.addFile(std::string(kFolder) + kWorkbook, "");
    }

    // What the reception step does with a good record.
    void receive(const std::string& record) {
        excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), record);
        const std::string macro = trimSpaces(form.INP_MACRO.text());
        if (!macro.empty()) excel.EXCEL_EXECUTE(macroCommand(macro));
        excel.NEXT_ROW();
    }
    void openWorkbook() { fake.excel.topics.insert(kTopic); }
    void monitorTick() { fake.advance(form, 1500); }

    // Accepted pokes and commands in the order the sheet took them: "item data" or the command.
    std::vector<std::string> landed() const {
        std::vector<std::string> out;
        std::size_t poke = 0, command = 0;
        for (const std::string& call : fake.log) {
            if (call.rfind("dde.poke ", 0) == 0 && poke < fake.excel.pokes.size()) {
                const auto& p = fake.excel.pokes[poke++];
                if (p.accepted) out.push_back(p.item + " " + p.data);
            } else if (call.rfind("dde.execute ", 0) == 0 && command < fake.excel.commands.size()) {
                const auto& c = fake.excel.commands[command++];
                if (c.accepted) out.push_back(c.command);
            }
        }
        return out;
    }
    std::string waitingFile() const { return fake.files.content(kWaitingFile).value_or(""); }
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
        EXPECT_EQ(excel::readKeptRecords(waitingFile()),
                  (std::vector<KeptRecord>{{KeptRecord::Kind::Poke,
                                            std::string("Excel|") + kTopic,
                                            "4",
                                            "1",
                                            "A1",
                                            {"R4C1:R4C1"}}}));
        ASSERT_EQ(fake.process.reported.size(), 1u);
        EXPECT_NE(fake.process.reported[0].find(c.reason), std::string::npos)
            << fake.process.reported[0];
        EXPECT_NE(fake.process.reported[0].find(kWaitingFile), std::string::npos);
    } else {
        EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
        EXPECT_EQ(waitingFile(), "");
        EXPECT_TRUE(fake.process.reported.empty());
    }

    c.sheetBack(*this);
    monitorTick();
    EXPECT_EQ(landed(),
              c.kept ? std::vector<std::string>{"R4C1:R4C1 A1"} : std::vector<std::string>{});
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_EQ(waitingFile(), "");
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

// --- Order, rows and cell text ----------------------------------------------------------

TEST_F(DeliveryTest, KeptRecordsGoFirstOldestFirstIntoTheirOwnRowsWithTheirReceptionTime) {
    form.SW_ADD_TIME.setValue(1);
    form.INP_CUR_ROW.setText("7");
    receive("a");  // the workbook is not open
    fake.process.now.tm_sec = 31;
    receive("b");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");

    openWorkbook();
    fake.process.now.tm_sec = 59;
    receive("c");  // its link set-up finds the sheet: the kept ones go first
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
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "4 waiting");  // two pokes, two commands

    fake.excel.running = true;
    openWorkbook();
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "[RUN(\"Totals\")]", "R2C1:R2C1 b",
                                                  "[RUN(\"Totals\")]"}));
}

// After a wrap the newer record's row would overwrite the older one anyway: only the newer
// is kept, and the file holds one record per row.
TEST_F(DeliveryTest, NewerRecordForTheSameRowSupersedesTheKeptOne) {
    form.INP_MIN_ROW.setText("1");
    form.INP_MAX_ROW.setText("2");
    for (const char* record : {"a", "b", "c"}) receive(record);  // rows 1, 2, 1
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    // Read back after a restart, the file holds the same two.
    DeliveryHarness restarted;
    restarted.fake.files.addFile(kWaitingFile, waitingFile());
    restarted.excel.loadWaitingRecords();
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "2 waiting");
    std::vector<std::string> rows;
    for (const KeptRecord& kept : excel::readKeptRecords(restarted.waitingFile()))
        rows.push_back(kept.row + " " + kept.data);
    EXPECT_EQ(rows, (std::vector<std::string>{"2 b", "1 c"}));

    openWorkbook();
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R2C1:R2C1 b", "R1C1:R1C1 c"}));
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
    EXPECT_EQ(fake.excel.pokes.size(), 8u) << "refused notations are not poked again";
}

// --- Never frozen: calls overlap, and a hung sheet costs its time limit once ----------

TEST_F(DeliveryTest, RecordsGoOutWithoutWaitingForAnswersUpToTheBound) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    const std::size_t records = excel::Delivery::kMaxInFlight + 6;
    for (std::size_t i = 0; i < records; ++i) receive("r" + std::to_string(i));
    EXPECT_EQ(fake.excel.callCount(), 2 * excel::Delivery::kMaxInFlight);  // set-up + poke each

    fake.excel.holdCompletions = false;
    fake.excel.releaseCompletions();
    ASSERT_EQ(landed().size(), records);
    for (std::size_t i = 0; i < records; ++i) {
        const std::string row = std::to_string(i + 1);
        EXPECT_EQ(landed()[i], "R" + row + "C1:R" + row + "C1 r" + std::to_string(i));
    }
    EXPECT_EQ(waitingFile(), "");
}

TEST_F(DeliveryTest, AfterATimeOutRecordsAreKeptWithoutCallingUntilTheMonitorSeesTheSheet) {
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

    monitorTick();  // the monitor's own set-up goes unanswered too
    fake.excel.releaseCompletions();
    EXPECT_EQ(fake.excel.callCount(), 3u);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "Sheet Name Error");

    fake.excel.mode = Mode::Answering;
    fake.excel.holdCompletions = false;
    monitorTick();
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R3C1:R3C1 c"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

// A record that meets a busy sheet waits; the next record's link set-up tries the oldest
// kept one again, once, and the new one queues behind it.
TEST_F(DeliveryTest, WhileTheSheetIsBusyEachNewRecordTriesTheOldestOnce) {
    openWorkbook();
    fake.excel.mode = Mode::Busy;
    receive("a");
    receive("b");
    // Record a's set-up, then b's, which tries a again: both answered busy.
    EXPECT_EQ(fake.callsStartingWith("dde.initiate"),
              std::vector<std::string>(2, "dde.initiate Excel|" + std::string(kTopic)));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    fake.excel.mode = Mode::Answering;
    receive("c");
    EXPECT_EQ(landed(), (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R3C1:R3C1 c"}));
}

// Past the cap the oldest waiting records go, with a line on standard error, until a
// quarter of the cap is free; the newest stay.
TEST_F(DeliveryTest, PastTheCapTheOldestWaitingRecordsAreDroppedAndSaidSo) {
    form.INP_MAX_ROW.setText("65536");
    fake.excel.running = false;
    const std::string big(std::size_t{1} << 20, 'x');
    const int records = 70;
    for (int i = 1; i <= records; ++i) receive(std::to_string(i) + big);

    std::size_t dropped = 0;
    for (const std::string& line : fake.process.reported)
        if (line.find("dropped") != std::string::npos) ++dropped;
    EXPECT_EQ(dropped, 1u) << "one line for one drop";
    EXPECT_LE(waitingFile().size(), excel::Delivery::kMaxFileBytes);
    const auto kept = excel::readKeptRecords(waitingFile());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), std::to_string(kept.size()) + " waiting");
    EXPECT_GT(std::stoi(kept.front().row), 1);
    EXPECT_EQ(kept.back().row, std::to_string(records));
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(std::stoi(kept[i].row), std::stoi(kept[i - 1].row) + 1) << "the newest, in order";
}

// --- Visible and durable -------------------------------------------------------------

TEST_F(DeliveryTest, CountAndStandardErrorFollowTheWaitingRecords) {
    fake.excel.running = false;
    receive("a");
    receive("b");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    fake.excel.running = true;
    openWorkbook();
    monitorTick();
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    ASSERT_EQ(fake.process.reported.size(), 2u);
    EXPECT_EQ(fake.process.reported[0].rfind("1 records wait for the spreadsheet", 0), 0u)
        << fake.process.reported[0];
    EXPECT_EQ(fake.process.reported[1], "Every waiting record has reached the spreadsheet.");
}

TEST_F(DeliveryTest, EveryRecordIsWrittenBeforeItGoesOutAndTheFileIsCutWhenNothingWaits) {
    openWorkbook();
    fake.excel.holdCompletions = true;
    receive("a\tb\\c\r\n");
    EXPECT_EQ(waitingFile(),
              "P\tExcel|C:\\\\Data\\\\[Log.xls]Feuil1\t1\t1\ta\\tb\\\\c\\r\\n\tR1C1:R1C2\n");
    fake.excel.releaseCompletions();
    EXPECT_EQ(waitingFile(), "");
}

TEST(KeptRecordsTest, LinesReadBackAsWrittenAndATornLastLineIsLeftOut) {
    const KeptRecord poke{KeptRecord::Kind::Poke,
                          "Excel|C:\\D\\[B.xls]S",
                          "12",
                          "01",
                          std::string("x\t\\\r\n\x01\xff", 8),
                          {"R12C01:R12C2", "L12C01:L12C2"}};
    const KeptRecord command{KeptRecord::Kind::Execute, "Excel|System", "", "", "[RUN(\"M\")]", {}};
    const std::string text = excel::keptLine(poke) + "junk line\n" + "X\ta\\q\tb\tc\td\n" +
                             excel::keptLine(command) + excel::keptLine(poke);
    EXPECT_EQ(excel::readKeptRecords(text), (std::vector<KeptRecord>{poke, command, poke}));
    EXPECT_EQ(excel::readKeptRecords(text.substr(0, text.size() - 1)),
              (std::vector<KeptRecord>{poke, command}));
}

TEST(DeliveryRestartTest, RecordsKeptByAnEarlierRunGoFirstAndATornLineIsIgnored) {
    DeliveryHarness earlier;
    earlier.fake.excel.running = false;
    earlier.receive("a");
    earlier.receive("b");
    earlier.receive("c");
    std::string file = earlier.waitingFile();
    file.resize(file.size() - 3);  // the program was killed in the middle of the last line

    DeliveryHarness restarted;
    restarted.fake.files.addFile(ExcelHarness::kWaitingFile, file);
    restarted.excel.loadWaitingRecords();
    EXPECT_EQ(restarted.form.AFF_DDE_WAITING.caption(), "2 waiting");
    EXPECT_EQ(excel::readKeptRecords(restarted.waitingFile()).size(), 2u);
    EXPECT_EQ(restarted.waitingFile().back(), '\n') << "the torn line is gone from the file";
    EXPECT_TRUE(restarted.landed().empty());

    restarted.openWorkbook();
    restarted.form.INP_CUR_ROW.setText("9");
    restarted.receive("d");
    EXPECT_EQ(restarted.landed(),
              (std::vector<std::string>{"R1C1:R1C1 a", "R2C1:R2C1 b", "R9C1:R9C1 d"}));
    EXPECT_EQ(restarted.waitingFile(), "");
}

}  // namespace
}  // namespace orvo::testing
