#include <gtest/gtest.h>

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
    std::size_t acceptedPoke;  // which of the four pokes under "All" the server takes
};

class PokeAllTest : public ::testing::TestWithParam<ServerCase>, public ExcelHarness {};

TEST_P(PokeAllTest, AllPokesEveryBuiltInNotationInOrderAndOneIsAccepted) {
    const ServerCase& c = GetParam();
    serveWorkbook();
    fake.excel.rowLetter = c.rowLetter;
    fake.excel.columnLetter = c.columnLetter;
    // The "Other" words play no part under "All".
    form.AFF_LANGUAGE_Other_Col.setCaption("kolumna");
    form.AFF_LANGUAGE_Other_Row.setCaption("wiersz");
    form.SW_ADD_DATE.setValue(0);

    excel.POKE_RECORD("5", "1", "v");

    const std::vector<std::string> items{"R5C1:R5C2", "L5C1:L5C2", "R5K1:R5K2", "Z5S1:Z5S2"};
    ASSERT_EQ(fake.excel.pokes.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(fake.excel.pokes[i].item, items[i]);
        EXPECT_EQ(fake.excel.pokes[i].accepted, i == c.acceptedPoke) << items[i];
        EXPECT_EQ(fake.excel.pokes[i].data, std::string("v\t") + kTime);
    }
    // One link set-up for the whole record.
    EXPECT_EQ(fake.callsStartingWith("dde.initiate").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, PokeAllTest,
                         ::testing::Values(ServerCase{"English", 'R', 'C', 0},
                                           ServerCase{"French", 'L', 'C', 1},
                                           ServerCase{"Deutch", 'R', 'K', 2},
                                           ServerCase{"German", 'Z', 'S', 3}),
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
