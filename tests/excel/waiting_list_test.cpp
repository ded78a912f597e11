// The waiting list on the fake platform: a click on the waiting count shows the records
// that wait, Try now sends them at once, Set aside moves the chosen ones to their file
// while the settings are open, and a set-aside that cannot be written is told.
#include "excel/waiting_list.h"

#include <gtest/gtest.h>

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
    void receive(const std::string& record) {
        excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), record);
        excel.NEXT_ROW();
    }
    void answer(WaitingListAction action, std::vector<std::size_t> selected = {}) {
        fake.window.waitingListAnswers.push_back({action, std::move(selected)});
    }
    std::string setAsideFile() const { return fake.files.content(kSetAside).value_or(""); }

    bool settingsOpen = false;
    excel::WaitingList list{form, excel.delivery(), fake.window, [this] { return settingsOpen; }};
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

}  // namespace
}  // namespace orvo::testing
