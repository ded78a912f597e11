/*
 * Exercises the row cursor kept in four text fields: first row, last row, column and current row.
 * A table writes the four fields, runs CHECK_ROW_LIMITS and compares all four texts, showing how
 * each is clamped and how the current row is pulled into range. Other tests follow NEXT_ROW as it
 * advances and wraps, and check the reset button and that losing focus runs the check. They also
 * cover SW_RESET_ON_CONNECT, which moves the current row to the first row only when the status
 * changes to CONNECT, and not after a busy or silent spell.
 */
#include <gtest/gtest.h>

#include <functional>

#include "excel_harness.h"

namespace orvo::testing {
namespace {

// Snapshot of the four row fields as typed; the defaulted == and the stream operator let gtest
// compare them and print a mismatch.
struct Fields {
    std::string first, last, column, current;
    friend bool operator==(const Fields&, const Fields&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Fields& f) {
        return out << f.first << " " << f.last << " " << f.column << " " << f.current;
    }
};

// before is written into the fields, and after is what all four must read once CHECK_ROW_LIMITS
// has run.
struct LimitsCase {
    const char* label;
    Fields before;
    Fields after;
};

class RowLimitsTest : public ::testing::TestWithParam<LimitsCase>, public ExcelHarness {
  protected:
    void set(const Fields& f) {
        form.INP_MIN_ROW.setText(f.first);
        form.INP_MAX_ROW.setText(f.last);
        form.INP_THE_COL.setText(f.column);
        form.INP_CUR_ROW.setText(f.current);
    }
    Fields get() const {
        return {form.INP_MIN_ROW.text(), form.INP_MAX_ROW.text(), form.INP_THE_COL.text(),
                form.INP_CUR_ROW.text()};
    }
};

TEST_P(RowLimitsTest, CheckRowLimits) {
    set(GetParam().before);
    excel.CHECK_ROW_LIMITS();
    EXPECT_EQ(get(), GetParam().after);
}

// Texts are read by their leading number, and a text whose value is in range is kept as typed:
// "12abc" reads as 12, "2.5e1" as 25 and "  3" as 3. The current row "2.5" is below 12, so it is
// replaced by the first row's text "12abc" as it stands. A first row, last row or column below 1
// becomes 1, and a value above 65536 becomes 65536. A current row outside the range goes to the
// first row, so with first 30 and last 20 it becomes 30.
INSTANTIATE_TEST_SUITE_P(
    Limits, RowLimitsTest,
    ::testing::Values(
        LimitsCase{"InRangeUnchanged", {"1", "65536", "1", "1"}, {"1", "65536", "1", "1"}},
        LimitsCase{"FirstRowZero", {"0", "20", "1", "5"}, {"1", "20", "1", "5"}},
        LimitsCase{"FirstRowNoNumber", {"abc", "20", "1", "5"}, {"1", "20", "1", "5"}},
        LimitsCase{"FirstRowTooHighPullsCurrent",
                   {"70000", "65536", "1", "5"},
                   {"65536", "65536", "1", "65536"}},
        LimitsCase{"LastRowTooHigh", {"1", "70000", "1", "5"}, {"1", "65536", "1", "5"}},
        LimitsCase{"LastRowZero", {"1", "0", "1", "5"}, {"1", "1", "1", "1"}},
        LimitsCase{"ColumnZero", {"1", "20", "0", "5"}, {"1", "20", "1", "5"}},
        LimitsCase{"ColumnTooHigh", {"1", "20", "99999", "5"}, {"1", "20", "65536", "5"}},
        LimitsCase{"CurrentBelowRange", {"10", "20", "1", "5"}, {"10", "20", "1", "10"}},
        LimitsCase{
            "CurrentAboveRangeGoesToFirst", {"10", "20", "1", "25"}, {"10", "20", "1", "10"}},
        LimitsCase{"FirstAboveLast", {"30", "20", "1", "25"}, {"30", "20", "1", "30"}},
        LimitsCase{"TextsInRangeKept",
                   {"12abc", "2.5e1", "  3", "2.5"},
                   {"12abc", "2.5e1", "  3", "12abc"}},
        // Each step reads what the ones before wrote: the first row is cut to 65536 and
        // the last row raised to 1 before the current row is compared with them.
        LimitsCase{
            "StepsSeeEarlierSteps", {"70000", "-5", "1", "40"}, {"65536", "1", "1", "65536"}}),
    NamedByLabel());

class RowCursorTest : public ::testing::Test, public ExcelHarness {};

TEST_F(RowCursorTest, NextRowWrapsFromTheLastRowToTheFirstInTwoChanges) {
    form.INP_MIN_ROW.setText("10");
    form.INP_MAX_ROW.setText("20");
    form.INP_CUR_ROW.setText("19");
    // rowChanges is cleared so only the writes of the two NEXT_ROW calls below are recorded.
    rowChanges.clear();
    excel.NEXT_ROW();
    excel.NEXT_ROW();
    // The first call writes 20. The second writes 21 and, since that passes the last row 20, then
    // writes the first row 10.
    EXPECT_EQ(rowChanges, (std::vector<std::string>{"20", "21", "10"}));
}

TEST_F(RowCursorTest, FirstRowAboveLastRowSendsEveryRecordToTheFirstRow) {
    form.INP_MIN_ROW.setText("30");
    form.INP_MAX_ROW.setText("20");
    form.INP_CUR_ROW.setText("30");
    // Each step writes 31, which is past the last row 20, so the row falls back to the first row
    // every time.
    for (int record = 0; record < 3; ++record) {
        excel.NEXT_ROW();
        EXPECT_EQ(form.INP_CUR_ROW.text(), "30");
    }
}

// " 7abc" is read as 7 and replaced by plain "8"; "2.5" goes up by one to "3.5".
TEST_F(RowCursorTest, NextRowWritesPlainDigitsOfTheValuePlusOne) {
    form.INP_CUR_ROW.setText(" 7abc");
    excel.NEXT_ROW();
    EXPECT_EQ(form.INP_CUR_ROW.text(), "8");
    form.INP_CUR_ROW.setText("2.5");
    excel.NEXT_ROW();
    EXPECT_EQ(form.INP_CUR_ROW.text(), "3.5");
}

TEST_F(RowCursorTest, ResetCopiesTheFirstRowUnchanged) {
    form.INP_MIN_ROW.setText("0");
    form.INP_CUR_ROW.setText("17");
    // The reset copies the first row's text as it is, even "0"; only the following check lifts the
    // first row to 1 and the current row with it.
    form.B_RES_CURROW.click();
    EXPECT_EQ(form.INP_CUR_ROW.text(), "0");
    excel.CHECK_ROW_LIMITS();
    EXPECT_EQ(form.INP_CUR_ROW.text(), "1");
}

TEST_F(RowCursorTest, LostFocusOfEachFieldChecksTheLimits) {
    form.INP_MIN_ROW.setText("10");
    form.INP_MAX_ROW.setText("20");
    for (TextBox* field :
         {&form.INP_MIN_ROW, &form.INP_MAX_ROW, &form.INP_THE_COL, &form.INP_CUR_ROW}) {
        // The current row is put back to 5 before each field, so each focus loss must pull it up
        // to the first row 10 on its own.
        form.INP_CUR_ROW.setText("5");
        field->lostFocus();
        EXPECT_EQ(form.INP_CUR_ROW.text(), "10") << field->name();
    }
}

TEST_F(RowCursorTest, ResetOnConnectOnlyOnARealChangeToConnect) {
    serveWorkbook();
    form.SW_RESET_ON_CONNECT.setValue(1);
    form.INP_MIN_ROW.setText("10");
    form.INP_MAX_ROW.setText("20");
    form.INP_CUR_ROW.setText("15");

    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    // The first tick that reaches CONNECT moves the current row 15 to the first row 10.
    EXPECT_EQ(form.INP_CUR_ROW.text(), "10");

    form.INP_CUR_ROW.setText("15");
    fake.advance(form, 3000);  // still connected: no change, no reset
    EXPECT_EQ(form.INP_CUR_ROW.text(), "15");

    form.INP_EXCEL_SHEET.setText(" Feuil1");  // an edit marks "---"; same topic
    // The edit alone does not reset; the next tick's change back to CONNECT does.
    EXPECT_EQ(form.INP_CUR_ROW.text(), "15");
    fake.advance(form, 1500);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "10");
}

// A sheet that was busy or silent for a while comes back to rows it was writing; only a
// sheet that could not be reached (closed, not running) starts again from the first row.
struct SpellCase {
    // spell puts the fake sheet into a state and end takes it out. reset says whether the current
    // row goes from 21 back to the first row "1".
    const char* label;
    std::function<void(fakes::FakeSpreadsheet&)> spell, end;
    const char* wordDuringTheSpell;
    bool reset;
};

class ResetOnConnectSpellTest : public ::testing::TestWithParam<SpellCase>, public ExcelHarness {};

TEST_P(ResetOnConnectSpellTest, ResetOnlyWhenTheSheetComesBackFromBeingUnreachable) {
    const SpellCase& c = GetParam();
    serveWorkbook();
    form.SW_RESET_ON_CONNECT.setValue(1);
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    form.INP_CUR_ROW.setText("21");

    c.spell(fake.excel);
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), c.wordDuringTheSpell);
    c.end(fake.excel);
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    // Busy and Hung report their own words and keep the row. Not running or a closed workbook
    // shows "Sheet Name Error", and the return from it resets.
    EXPECT_EQ(form.INP_CUR_ROW.text(), c.reset ? "1" : "21");
}

using SheetMode = fakes::FakeSpreadsheet::Mode;

INSTANTIATE_TEST_SUITE_P(
    Spells, ResetOnConnectSpellTest,
    ::testing::Values(
        SpellCase{"Busy", [](fakes::FakeSpreadsheet& s) { s.mode = SheetMode::Busy; },
                  [](fakes::FakeSpreadsheet& s) { s.mode = SheetMode::Answering; }, "Excel busy",
                  false},
        SpellCase{"NotAnswering", [](fakes::FakeSpreadsheet& s) { s.mode = SheetMode::Hung; },
                  [](fakes::FakeSpreadsheet& s) { s.mode = SheetMode::Answering; },
                  "Excel not answering", false},
        SpellCase{"NotRunning", [](fakes::FakeSpreadsheet& s) { s.running = false; },
                  [](fakes::FakeSpreadsheet& s) { s.running = true; }, "Sheet Name Error", true},
        SpellCase{"WorkbookClosed", [](fakes::FakeSpreadsheet& s) { s.topics.clear(); },
                  [](fakes::FakeSpreadsheet& s) { s.topics.insert(ExcelHarness::kTopic); },
                  "Sheet Name Error", true}),
    NamedByLabel{});

// With SW_RESET_ON_CONNECT left as the harness sets it, reaching CONNECT leaves the current row 15
// where it was.
TEST_F(RowCursorTest, NoResetOnConnectWhenTheOptionIsOff) {
    serveWorkbook();
    form.INP_MIN_ROW.setText("10");
    form.INP_CUR_ROW.setText("15");
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    EXPECT_EQ(form.INP_CUR_ROW.text(), "15");
}

}  // namespace
}  // namespace orvo::testing
