// The waiting list on the fake platform: a click on the waiting count shows the records
// that wait, Try now sends them at once, Set aside moves the chosen ones to their file
// while the settings are open, and a set-aside that cannot be written is told. Beside them
// the history: filtered by rows and time, and Send again, from the window or for a range of
// rows, into the records' own rows and targets, with their macros only when asked.
#include "excel/waiting_list.h"

#include <gtest/gtest.h>

#include "core/macro.h"
#include "excel/history.h"
#include "excel/language_choice.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

using platform::WaitingListAction;

class WaitingListTest : public ::testing::Test, public ExcelHarness {
  protected:
    WaitingListTest() {
        form.SW_LANGUE.select(excel::language::kEnglish);
        form.SW_ADD_DATE.setValue(0);
        form.SW_ADD_TIME.setValue(0);
        fake.files.addFile(std::string(kFolder) + kWorkbook, "");
    }

    // Two records that wait: the sheet program does not run.
    void twoRecordsWait() {
        fake.excel.running = false;
        receive("first record\twith a tab");
        receive("second");
        ASSERT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");
    }
    void receive(const std::string& record, const std::string& macro = {}) {
        excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), record,
                          macro.empty() ? "" : macroCommand(macro));
        excel.NEXT_ROW();
    }
    void answer(WaitingListAction action, std::vector<std::size_t> selected = {},
                platform::HistoryFilter filter = {}, bool withMacros = false) {
        fake.window.waitingListAnswers.push_back(
            {action, std::move(selected), std::move(filter), withMacros});
    }
    std::string setAsideFile() const { return fake.files.content(kSetAside).value_or(""); }
    // The rows of the history the last list showed.
    std::vector<std::string> historyRows() const {
        std::vector<std::string> rows;
        for (const auto& row : fake.window.waitingLists.back().history.rows)
            rows.push_back(row.row);
        return rows;
    }

    bool settingsOpen = false;
    excel::History history{fake.files, fake.process, [] { return std::string(kConfigFolder); }};
    excel::WaitingList list{form,
                            excel.delivery(),
                            history,
                            fake.window,
                            fake.process,
                            fake.files,
                            [this] { return settingsOpen; },
                            [] { return std::string(kSetAside); }};
};

TEST_F(WaitingListTest, AClickOnTheCountShowsEveryWaitingRecord) {
    twoRecordsWait();
    form.AFF_DDE_WAITING.click();

    ASSERT_EQ(fake.window.waitingLists.size(), 1u);
    const auto& rows = fake.window.waitingLists[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].target, kTopic);
    EXPECT_EQ(rows[0].row, "1");
    EXPECT_EQ(rows[0].received, "2026-03-04 09:05:30");
    EXPECT_EQ(rows[0].reason, "not reachable");
    EXPECT_EQ(rows[0].text, "first record with a tab");
    EXPECT_EQ(rows[1].row, "2");
    EXPECT_EQ(rows[1].text, "second");
    EXPECT_NE(rows[0].number, rows[1].number);
    EXPECT_FALSE(fake.window.waitingLists[0].setAsideAllowed) << "the settings are closed";
}

TEST_F(WaitingListTest, WithNothingWaitingAClickShowsNothing) {
    form.AFF_DDE_WAITING.click();
    EXPECT_TRUE(fake.window.waitingLists.empty());
}

TEST_F(WaitingListTest, WithRecordsDeliveredAClickShowsTheirHistory) {
    serveWorkbook();
    receive("a");
    form.AFF_DDE_WAITING.click();
    ASSERT_EQ(fake.window.waitingLists.size(), 1u);
    EXPECT_TRUE(fake.window.waitingLists[0].rows.empty());
    const auto& shown = fake.window.waitingLists[0].history.rows;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].target, kTopic);
    EXPECT_EQ(shown[0].row, "1");
    EXPECT_EQ(shown[0].received, "2026-03-04 09:05:30");
    EXPECT_EQ(shown[0].delivered, "2026-03-04 09:05:30");
    EXPECT_EQ(shown[0].text, "a");
    EXPECT_FALSE(fake.window.waitingLists[0].sendAgainAllowed) << "the settings are closed";
}

TEST_F(WaitingListTest, TryNowSendsAtOnceAndCloseLeavesTheRecordsWaiting) {
    twoRecordsWait();
    fake.excel.running = true;
    serveWorkbook();

    answer(WaitingListAction::Close);
    form.AFF_DDE_WAITING.click();
    EXPECT_TRUE(fake.excel.taken.empty());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "2 waiting");

    answer(WaitingListAction::TryNow);
    form.AFF_DDE_WAITING.click();
    EXPECT_EQ(fake.excel.taken,
              (std::vector<std::string>{"R1C1:R1C2 first record\twith a tab", "R2C1:R2C1 second"}))
        << "without waiting for the monitor";
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
}

struct SetAsideCase {
    const char* label;
    bool settingsOpen;      // when the list opens
    bool closedWhileShown;  // the settings close while the list is open
    bool allowed;           // Set aside is offered
    bool setAside;          // the chosen record leaves the list
};

class WaitingListSetAsideTest : public WaitingListTest,
                                public ::testing::WithParamInterface<SetAsideCase> {};

TEST_P(WaitingListSetAsideTest, SetAsideOnlyWhileTheSettingsAreOpen) {
    const SetAsideCase& c = GetParam();
    twoRecordsWait();
    settingsOpen = c.settingsOpen;
    if (c.closedWhileShown) fake.window.whileWaitingListShows = [this] { settingsOpen = false; };
    answer(WaitingListAction::SetAside, {0});
    form.AFF_DDE_WAITING.click();

    ASSERT_EQ(fake.window.waitingLists.size(), 1u);
    EXPECT_EQ(fake.window.waitingLists[0].setAsideAllowed, c.allowed);
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), c.setAside ? "1 waiting" : "2 waiting");
    EXPECT_EQ(setAsideFile().find("first record") != std::string::npos, c.setAside);
    EXPECT_EQ(setAsideFile().find("second"), std::string::npos) << "only the record chosen";
    EXPECT_TRUE(fake.window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, WaitingListSetAsideTest,
                         ::testing::Values(SetAsideCase{"open", true, false, true, true},
                                           SetAsideCase{"closed", false, false, false, false},
                                           SetAsideCase{"closedWhileShown", true, true, true,
                                                        false}),
                         NamedByLabel());

struct UnwrittenSetAsideCase {
    const char* label;
    std::vector<std::size_t> selected;
    const char* told;
};

class WaitingListUnwrittenTest : public WaitingListTest,
                                 public ::testing::WithParamInterface<UnwrittenSetAsideCase> {};

TEST_P(WaitingListUnwrittenTest, ASetAsideThatCannotBeWrittenIsToldAndTheRecordsKeepWaiting) {
    const UnwrittenSetAsideCase& c = GetParam();
    twoRecordsWait();
    settingsOpen = true;
    fake.files.readOnly = true;
    answer(WaitingListAction::SetAside, c.selected);
    form.AFF_DDE_WAITING.click();

    ASSERT_EQ(fake.window.messages.size(), 1u);
    EXPECT_EQ(fake.window.messages[0].icon, platform::MessageIcon::Critical);
    EXPECT_EQ(fake.window.messages[0].text, c.told);
    EXPECT_EQ(form.AFF_DDE_WAITING.caption().rfind("2 waiting", 0), 0u);

    fake.files.readOnly = false;
    answer(WaitingListAction::Close);
    form.AFF_DDE_WAITING.click();
    ASSERT_EQ(fake.window.waitingLists.size(), 2u);
    EXPECT_EQ(fake.window.waitingLists[1].rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, WaitingListUnwrittenTest,
    ::testing::Values(UnwrittenSetAsideCase{"One",
                                            {1},
                                            "The record could not be set aside: the set-aside "
                                            "file cannot be written. It keeps waiting."},
                      UnwrittenSetAsideCase{"Both",
                                            {0, 1},
                                            "The 2 records could not be set aside: the set-aside "
                                            "file cannot be written. They keep waiting."}),
    NamedByLabel());

// --- History and Send again -------------------------------------------------------------

// Five records delivered a second apart, rows 1 to 5, each with the macro M; then the sheet
// loses what it took (closed without saving).
class SendAgainTest : public WaitingListTest {
  protected:
    SendAgainTest() {
        serveWorkbook();
        fake.excel.macros.insert("M");
        for (const char* text : {"a", "b", "c", "d", "e"}) {
            receive(text, "M");
            ++fake.process.now.tm_sec;
        }
        fake.excel.taken.clear();
    }
    std::vector<std::string> sentAgainLog() const {
        std::vector<std::string> lines;
        for (const std::string& line : fake.process.logged)
            if (line.find("sent again") != std::string::npos) lines.push_back(line);
        return lines;
    }
};

struct FilterCase {
    const char* label;
    platform::HistoryFilter filter;
    std::vector<std::string> rows;
};

class HistoryFilterTest : public SendAgainTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(HistoryFilterTest, ShowsTheRecordsOfTheRowsAndTimesAsked) {
    answer(WaitingListAction::Close, {}, GetParam().filter);
    form.AFF_DDE_WAITING.click();
    EXPECT_EQ(historyRows(), GetParam().rows);
}

// Delivered at 09:05:30 (row 1) to 09:05:34 (row 5).
INSTANTIATE_TEST_SUITE_P(
    Filters, HistoryFilterTest,
    ::testing::Values(FilterCase{"None", {}, {"1", "2", "3", "4", "5"}},
                      FilterCase{"Rows", {"2", "4", "", ""}, {"2", "3", "4"}},
                      FilterCase{"FromRowOn", {"4", "", "", ""}, {"4", "5"}},
                      FilterCase{"FromTime", {"", "", "2026-03-04 09:05:33", ""}, {"4", "5"}},
                      FilterCase{"ToTime", {"", "", "", "2026-03-04 09:05:31"}, {"1", "2"}},
                      FilterCase{
                          "ToAMinute", {"", "", "", "2026-03-04 09:05"}, {"1", "2", "3", "4", "5"}},
                      FilterCase{"BeforeAnyRecord", {"", "", "", "2026-03-04 09:04"}, {}},
                      FilterCase{"RowsAndTime", {"1", "4", "2026-03-04 09:05:32", ""}, {"3", "4"}},
                      FilterCase{"RowIsNoNumber", {"x", "", "", ""}, {}},
                      FilterCase{"RowsTheWrongWayRound", {"4", "2", "", ""}, {}}),
    NamedByLabel());

struct SendAgainCase {
    const char* label;
    bool settingsOpen;
    bool closedWhileShown;
    bool withMacros;
    std::vector<std::string> landed;
};

class SendAgainFromTheWindowTest : public SendAgainTest,
                                   public ::testing::WithParamInterface<SendAgainCase> {};

// Rows 2 and 4 chosen in a list filtered to rows 2 to 4: they go into their own rows, the row
// cursor stays where it is, and their macros run only when asked.
TEST_P(SendAgainFromTheWindowTest, SendsTheChosenRecordsIntoTheirOwnRows) {
    const SendAgainCase& c = GetParam();
    settingsOpen = c.settingsOpen;
    if (c.closedWhileShown) fake.window.whileWaitingListShows = [this] { settingsOpen = false; };
    answer(WaitingListAction::SendAgain, {0, 2}, {"2", "4", "", ""}, c.withMacros);
    form.AFF_DDE_WAITING.click();

    EXPECT_EQ(fake.window.waitingLists[0].sendAgainAllowed, c.settingsOpen);
    EXPECT_EQ(fake.excel.taken, c.landed);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "6");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_EQ(sentAgainLog().size(), c.landed.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SendAgainFromTheWindowTest,
    ::testing::Values(
        SendAgainCase{"WithoutMacros", true, false, false, {"R2C1:R2C1 b", "R4C1:R4C1 d"}},
        SendAgainCase{"WithMacros",
                      true,
                      false,
                      true,
                      {"R2C1:R2C1 b", "[RUN(\"M\")]", "R4C1:R4C1 d", "[RUN(\"M\")]"}},
        SendAgainCase{"SettingsClosed", false, false, true, {}},
        SendAgainCase{"SettingsClosedWhileShown", true, true, true, {}}),
    NamedByLabel());

TEST_F(SendAgainTest, TheLogSaysWhatWasSentAgain) {
    settingsOpen = true;
    answer(WaitingListAction::SendAgain, {1, 2, 4}, {}, true);
    form.AFF_DDE_WAITING.click();
    EXPECT_EQ(sentAgainLog(),
              (std::vector<std::string>{
                  "3 records sent again (chosen in the window), rows 2, 3 and 5, with their "
                  "macros."}));
}

// A record sent again is delivered again: the history holds it twice, and its later copy is
// the one a range sends.
TEST_F(SendAgainTest, ARecordSentAgainIsInTheHistoryAgain) {
    settingsOpen = true;
    answer(WaitingListAction::SendAgain, {0});
    form.AFF_DDE_WAITING.click();
    answer(WaitingListAction::Close);
    form.AFF_DDE_WAITING.click();
    EXPECT_EQ(historyRows(), (std::vector<std::string>{"1", "2", "3", "4", "5", "1"}));
}

// A copy sent again without its macro leaves the record its macro: sent again later with the
// macros, the row's latest record runs it.
TEST_F(SendAgainTest, ARecordSentAgainWithoutItsMacroKeepsIt) {
    EXPECT_EQ(list.sendAgainRows(5, 5, false), 1u);
    EXPECT_EQ(list.sendAgainRows(5, 5, true), 1u);
    EXPECT_EQ(fake.excel.taken,
              (std::vector<std::string>{"R5C1:R5C1 e", "R5C1:R5C1 e", "[RUN(\"M\")]"}));
}

// A record set aside is listed with its time received and no time delivered, and goes into
// its own row when sent again, the waiting records before it.
TEST_F(WaitingListTest, ARecordSetAsideCanBeSentAgain) {
    twoRecordsWait();
    settingsOpen = true;
    answer(WaitingListAction::SetAside, {0});
    form.AFF_DDE_WAITING.click();
    fake.excel.running = true;
    serveWorkbook();
    answer(WaitingListAction::SendAgain, {0});
    form.AFF_DDE_WAITING.click();

    const auto& shown = fake.window.waitingLists[1].history.rows;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].row, "1");
    EXPECT_EQ(shown[0].delivered, "");
    EXPECT_EQ(shown[0].received, "2026-03-04 09:05:30");
    EXPECT_EQ(fake.excel.taken,
              (std::vector<std::string>{"R2C1:R2C1 second", "R1C1:R1C2 first record\twith a tab"}));
}

struct RangeCase {
    const char* label;
    std::uint64_t first, last;
    bool withMacros;
    std::vector<std::string> landed;
};

class SendAgainRangeTest : public SendAgainTest, public ::testing::WithParamInterface<RangeCase> {
  protected:
    // Row 3 written again later, with a newer text; a record of another workbook in row 2.
    SendAgainRangeTest() {
        form.INP_CUR_ROW.setText("3");
        receive("c2");
        form.INP_EXCEL_NAME.setText("Other.xls");
        excel.MAKE_EXCEL_TOPIC();
        fake.files.addFile(std::string(kFolder) + "Other.xls", "");
        fake.excel.topics.insert("C:\\Data\\[Other.xls]Feuil1");
        form.INP_CUR_ROW.setText("2");
        receive("other");
        form.INP_EXCEL_NAME.setText(kWorkbook);
        excel.MAKE_EXCEL_TOPIC();
        fake.excel.taken.clear();
    }
};

// The latest record of each row of the current workbook, in the order delivered.
TEST_P(SendAgainRangeTest, SendsTheLatestRecordOfEachRowOfTheCurrentWorkbook) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(list.sendAgainRows(c.first, c.last, c.withMacros),
              c.landed.size() / (c.withMacros ? 2 : 1));
    EXPECT_EQ(fake.excel.taken, c.landed);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SendAgainRangeTest,
    ::testing::Values(
        RangeCase{"TwoToFour", 2, 4, false, {"R2C1:R2C1 b", "R4C1:R4C1 d", "R3C1:R3C1 c2"}},
        RangeCase{"OneRowWithItsMacro", 5, 5, true, {"R5C1:R5C1 e", "[RUN(\"M\")]"}},
        RangeCase{"NoneThere", 7, 100, false, {}},
        RangeCase{"Everything",
                  0,
                  4294967295u,
                  false,
                  {"R1C1:R1C1 a", "R2C1:R2C1 b", "R4C1:R4C1 d", "R5C1:R5C1 e", "R3C1:R3C1 c2"}}),
    NamedByLabel());

}  // namespace
}  // namespace orvo::testing
