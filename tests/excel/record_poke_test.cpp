#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "excel/notation.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

using namespace excel::language;

// --- Cell text and item for each option combination --------------------------------------

struct CellCase {
    const char* label;
    int date;
    int time;
    const char* row;
    const char* column;
    const char* record;
    std::string data;
    const char* item;
};

class PokeCellTest : public ::testing::TestWithParam<CellCase>, public ExcelHarness {};

TEST_P(PokeCellTest, WritesTheCellTextIntoTheRange) {
    const CellCase& c = GetParam();
    serveWorkbook();
    form.SW_LANGUE.select(kEnglish);
    form.SW_ADD_DATE.setValue(c.date);
    form.SW_ADD_TIME.setValue(c.time);

    excel.POKE_RECORD(c.row, c.column, c.record);

    ASSERT_EQ(fake.excel.pokes.size(), 1u);
    const auto& poke = fake.excel.pokes.front();
    EXPECT_TRUE(poke.accepted);
    EXPECT_EQ(poke.topic, kTopic);
    EXPECT_EQ(poke.item, c.item);
    EXPECT_EQ(poke.data, c.data);
    EXPECT_EQ(form.TXT_DDE.caption(), c.data);
}

const std::string kDateTime = std::string("\t") + ExcelHarness::kDate + "\t" + ExcelHarness::kTime;

INSTANTIATE_TEST_SUITE_P(
    Cells, PokeCellTest,
    ::testing::Values(
        CellCase{"DateAndTime", 1, 1, "12", "3", "A1", "A1" + kDateTime, "R12C3:R12C5"},
        CellCase{"NeitherOption", 0, 0, "7", "1", "X", "X", "R7C1:R7C1"},
        CellCase{"TimeOnly", 0, 1, "7", "1", "X", std::string("X\t") + ExcelHarness::kTime,
                 "R7C1:R7C2"},
        CellCase{"DateOnly", 1, 0, "7", "1", "X", std::string("X\t") + ExcelHarness::kDate,
                 "R7C1:R7C2"},
        CellCase{"GreyedOptionCountsAsOff", 2, 2, "7", "1", "X", "X", "R7C1:R7C1"},
        CellCase{"TabInRecord", 1, 1, "7", "1", "A\tB", "A\tB" + kDateTime, "R7C1:R7C4"},
        CellCase{"TrailingTabLeavesAnEmptyCell", 1, 1, "7", "1", "A\t", "A\t" + kDateTime,
                 "R7C1:R7C4"},
        CellCase{"ColumnTextKept", 0, 0, "7", "01", "a\tb\tc", "a\tb\tc", "R7C01:R7C3"},
        CellCase{"EmptyRecord", 0, 1, "7", "2", "", std::string("\t") + ExcelHarness::kTime,
                 "R7C2:R7C3"}),
    NamedByLabel());

// --- Notations --------------------------------------------------------------------------

struct ServerCase {
    const char* label;
    char rowLetter;
    char columnLetter;
    std::vector<std::string> tried;  // the items of the first record poked, in order
    std::size_t taken;               // which of them the sheet takes
};

class PokeAllTest : public ::testing::TestWithParam<ServerCase>, public ExcelHarness {};

// Under "All" the first notation goes first; once refused, the other three in order. The
// notation taken then goes first: one poke per record.
TEST_P(PokeAllTest, AllTriesTheOthersOnlyAfterARefusalAndThenPokesTheOneTaken) {
    const ServerCase& c = GetParam();
    serveWorkbook();
    fake.excel.rowLetter = c.rowLetter;
    fake.excel.columnLetter = c.columnLetter;
    // The "Other" words play no part under "All".
    form.AFF_LANGUAGE_Other_Col.setCaption("kolumna");
    form.AFF_LANGUAGE_Other_Row.setCaption("wiersz");
    form.SW_ADD_DATE.setValue(0);

    excel.POKE_RECORD("5", "1", "v");
    excel.POKE_RECORD("6", "1", "w");

    ASSERT_EQ(fake.excel.pokes.size(), c.tried.size() + 1);
    for (std::size_t i = 0; i < c.tried.size(); ++i) {
        EXPECT_EQ(fake.excel.pokes[i].item, c.tried[i]);
        EXPECT_EQ(fake.excel.pokes[i].accepted, i == c.taken) << c.tried[i];
        EXPECT_EQ(fake.excel.pokes[i].data, std::string("v\t") + kTime);
    }
    std::string taken = c.tried[c.taken];
    std::replace(taken.begin(), taken.end(), '5', '6');
    EXPECT_EQ(fake.excel.pokes.back().item, taken);
    EXPECT_TRUE(fake.excel.pokes.back().accepted);
    EXPECT_EQ(fake.callsStartingWith("dde.initiate").size(), 1u) << "one conversation";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PokeAllTest,
    ::testing::Values(
        ServerCase{"English", 'R', 'C', {"R5C1:R5C2"}, 0},
        ServerCase{"French", 'L', 'C', {"R5C1:R5C2", "L5C1:L5C2", "R5K1:R5K2", "Z5S1:Z5S2"}, 1},
        ServerCase{"Deutch", 'R', 'K', {"R5C1:R5C2", "L5C1:L5C2", "R5K1:R5K2", "Z5S1:Z5S2"}, 2},
        ServerCase{"German", 'Z', 'S', {"R5C1:R5C2", "L5C1:L5C2", "R5K1:R5K2", "Z5S1:Z5S2"}, 3}),
    NamedByLabel());

// --- The sheet going away mid-stream ------------------------------------------------------

struct MidStreamCase {
    const char* label;
    bool pipelined;  // the records' answers come only after all of them went out
};

class PokeMidStreamTest : public ::testing::TestWithParam<MidStreamCase>, public ExcelHarness {
  protected:
    // Rows 1 to `count` from `first`, "r<row>" each.
    void send(int first, int count) {
        for (int row = first; row < first + count; ++row)
            excel.POKE_RECORD(std::to_string(row), "1", "r" + std::to_string(row));
    }
    // The rows of the pokes taken, in the order taken, each with its record's text.
    std::vector<std::string> landed() const {
        std::vector<std::string> rows;
        for (const auto& poke : acceptedPokes())
            rows.push_back(poke.item.substr(0, poke.item.find(':')) + " " +
                           poke.data.substr(0, poke.data.find('\t')));
        return rows;
    }
    void settle() {
        fake.excel.releaseCompletions();
        fake.excel.holdCompletions = false;
        fake.excel.releaseCompletions();
    }
};

// The workbook is closed while records flow and opened again: the conversation kept open
// finds no topic, the records wait, and once the workbook is back every record lands once,
// in order.
TEST_P(PokeMidStreamTest, AWorkbookClosedAndOpenedAgainLosesNothing) {
    serveWorkbook();
    form.SW_LANGUE.select(kEnglish);
    form.SW_ADD_DATE.setValue(0);
    form.SW_ADD_TIME.setValue(0);
    fake.excel.holdCompletions = GetParam().pipelined;
    send(1, 2);
    fake.excel.topics.erase(kTopic);
    send(3, 2);
    settle();
    fake.advance(form, 1500);  // a monitor tick while it is closed
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    fake.excel.topics.insert(kTopic);
    fake.excel.holdCompletions = GetParam().pipelined;
    send(5, 1);
    settle();
    fake.advance(form, 1500);
    EXPECT_EQ(landed(),
              (std::vector<std::string>{"R1C1 r1", "R2C1 r2", "R3C1 r3", "R4C1 r4", "R5C1 r5"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

// Under "All", a sheet restarted in another language: its new conversation refuses the
// notation taken so far, the others are tried, and every record lands once, in order.
TEST_P(PokeMidStreamTest, ASheetRestartedInAnotherLanguageGetsEveryRecordInOrder) {
    serveWorkbook();
    fake.excel.rowLetter = 'L';  // French
    form.SW_LANGUE.select(kAll);
    form.SW_ADD_DATE.setValue(0);
    form.SW_ADD_TIME.setValue(0);
    fake.excel.holdCompletions = GetParam().pipelined;
    send(1, 2);
    settle();
    // It restarts in German: the conversation is gone.
    fake.excel.conversation.reset();
    fake.excel.rowLetter = 'Z';
    fake.excel.columnLetter = 'S';
    fake.excel.holdCompletions = GetParam().pipelined;
    send(3, 3);
    settle();
    fake.advance(form, 1500);
    EXPECT_EQ(landed(),
              (std::vector<std::string>{"L1C1 r1", "L2C1 r2", "Z3S1 r3", "Z4S1 r4", "Z5S1 r5"}));
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, PokeMidStreamTest,
                         ::testing::Values(MidStreamCase{"OneByOne", false},
                                           MidStreamCase{"Pipelined", true}),
                         NamedByLabel());

class PokeTest : public ::testing::Test, public ExcelHarness {};

TEST_F(PokeTest, SingleLanguagePokesOnlyItsNotation) {
    serveWorkbook();
    fake.excel.rowLetter = 'Z';
    fake.excel.columnLetter = 'S';
    form.SW_LANGUE.select(kGerman);
    excel.POKE_RECORD("5", "1", "v");
    ASSERT_EQ(fake.excel.pokes.size(), 1u);
    EXPECT_EQ(fake.excel.pokes[0].item, "Z5S1:Z5S3");
    EXPECT_TRUE(fake.excel.pokes[0].accepted);
}

TEST_F(PokeTest, OtherPokesWithTheInitialsOfTheWords) {
    serveWorkbook();
    fake.excel.rowLetter = 'W';
    fake.excel.columnLetter = 'K';
    fake.window.inputAnswers = {"kolumna", "wiersz"};
    form.SW_LANGUE.select(kEnglish);
    form.SW_LANGUE.select(kOther);

    excel.POKE_RECORD("5", "1", "v");
    ASSERT_EQ(fake.excel.pokes.size(), 1u);
    EXPECT_EQ(fake.excel.pokes[0].item, "W5K1:W5K3");
    EXPECT_TRUE(fake.excel.pokes[0].accepted);
}

TEST_F(PokeTest, NoServerMeansNothingWrittenNothingShownAndTheCallerStillAdvances) {
    fake.excel.running = false;
    form.INP_CUR_ROW.setText("4");

    excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), "A1");
    excel.NEXT_ROW();

    EXPECT_TRUE(acceptedPokes().empty());
    EXPECT_TRUE(fake.window.messages.empty());
    EXPECT_TRUE(fake.window.notices.empty());
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "---");  // the poke leaves the status alone
    EXPECT_EQ(form.INP_CUR_ROW.text(), "5");
}

TEST_F(PokeTest, WorkbookNotOpenRefusesEveryPoke) {
    fake.excel.topics.insert("[Other.xls]Sheet1");
    excel.POKE_RECORD("3", "1", "A1");
    EXPECT_TRUE(acceptedPokes().empty());
    // The next record sets the link up again once the workbook is open: the record kept
    // meanwhile lands first, then the new one.
    fake.excel.topics.insert(kTopic);
    excel.POKE_RECORD("4", "1", "B2");
    ASSERT_EQ(acceptedPokes().size(), 2u);
    EXPECT_EQ(acceptedPokes()[0].data.substr(0, 3), "A1\t");
    EXPECT_EQ(acceptedPokes()[1].data.substr(0, 3), "B2\t");
}

}  // namespace
}  // namespace orvo::testing
