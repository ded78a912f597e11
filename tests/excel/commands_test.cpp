/*
 * Tests the Excel command buttons through the harness's fake platform. Test DDE pokes a test
 * record into the current row and moves the row on; the macro button sends a RUN command on the
 * System topic and leaves the row alone. Open file splits the chosen path into the folder,
 * workbook and topic fields. The no-data switch swaps the visible frames. The fixture writes every
 * row change into the same fake log as the DDE calls, so one list shows their order.
 */
#include <gtest/gtest.h>

#include "core/macro.h"
#include "excel/excel_commands.h"
#include "excel/notation.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

class CommandsTest : public ::testing::Test, public ExcelHarness {
  protected:
    // Each row change goes into fake.log beside the "dde.*" entries, so a test can check whether
    // the row moved before or after a poke.
    CommandsTest() {
        // Every call to Excel and every move of the row, in one order.
        form.INP_CUR_ROW.onChange.connect(
            [this] { fake.log.push_back("row " + form.INP_CUR_ROW.text()); });
    }
};

TEST_F(CommandsTest, TestDdeWritesTheRowNumberAndMovesToTheNextRow) {
    serveWorkbook();
    form.SW_LANGUE.select(excel::language::kEnglish);
    form.INP_CUR_ROW.setText("7");
    form.INP_THE_COL.setText("2");
    form.B_TST_ORVO.click();

    ASSERT_EQ(acceptedPokes().size(), 1u);
    // The record fills three cells from the chosen column: number, date and time, so column 2
    // gives C2 to C4 of row 7.
    EXPECT_EQ(acceptedPokes()[0].item, "R7C2:R7C4");
    // The row number is padded to five digits and joined to the harness's date and time with tabs.
    EXPECT_EQ(acceptedPokes()[0].data, std::string("00007\t") + kDate + "\t" + kTime);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "8");
    EXPECT_TRUE(fake.excel.commands.empty());  // no macro named
}

// The row moves on (and is saved) before the test record is kept, so that a kill between
// the two never gives the row to another record; the macro follows its poke.
TEST_F(CommandsTest, TestDdeMovesTheRowThenPokesThenRunsTheMacro) {
    serveWorkbook();
    fake.excel.macros.insert("Totals");
    form.SW_LANGUE.select(excel::language::kEnglish);
    form.INP_MACRO.setText(" Totals ");
    form.INP_CUR_ROW.setText("3");
    // The setText calls above already logged "row 3"; clearing the log keeps only what the click
    // caused.
    fake.log.clear();
    form.B_TST_ORVO.click();

    std::vector<std::string> order;
    for (const auto& call : fake.log) {
        if (call.rfind("dde.poke", 0) == 0 || call.rfind("dde.execute", 0) == 0 ||
            call.rfind("row", 0) == 0) {
            order.push_back(call);
        }
    }
    // No column was set, so the poke starts at column 1. The macro name " Totals " is trimmed
    // before it goes into the RUN command.
    EXPECT_EQ(order, (std::vector<std::string>{"row 4", "dde.poke R3C1:R3C3",
                                               "dde.execute [RUN(\"Totals\")]"}));
    ASSERT_EQ(fake.excel.commands.size(), 1u);
    EXPECT_TRUE(fake.excel.commands[0].accepted);
}

TEST_F(CommandsTest, TestMacroRunsOnTheSystemTopicWithoutMovingTheRow) {
    fake.excel.macros.insert("Macro1");
    form.INP_CUR_ROW.setText("9");
    // The button stays disabled while the macro name is empty, and is enabled once it holds a
    // name, even with blanks around it.
    EXPECT_FALSE(form.B_MACRO_TST.enabled());
    form.INP_MACRO.setText("  Macro1  ");
    EXPECT_TRUE(form.B_MACRO_TST.enabled());

    form.B_MACRO_TST.click();

    ASSERT_EQ(fake.excel.commands.size(), 1u);
    EXPECT_EQ(fake.excel.commands[0].topic, "System");
    EXPECT_EQ(fake.excel.commands[0].command, "[RUN(\"Macro1\")]");
    EXPECT_TRUE(fake.excel.commands[0].accepted);
    // Running a macro does not move the row.
    EXPECT_EQ(form.INP_CUR_ROW.text(), "9");
}

TEST_F(CommandsTest, MacroNameOfBlanksDisablesTestMacro) {
    form.INP_MACRO.setText("Macro1");
    form.INP_MACRO.setText("   ");
    EXPECT_FALSE(form.B_MACRO_TST.enabled());
}

TEST_F(CommandsTest, ExecuteWithoutExcelFailsSilently) {
    fake.excel.running = false;
    excel.EXCEL_EXECUTE(macroCommand("Macro1"));
    EXPECT_TRUE(fake.excel.commands.empty());
    EXPECT_TRUE(fake.window.messages.empty());
    // Excel is not running, so there is exactly one initiate on System: no retry, no message box,
    // and no command is recorded.
    EXPECT_EQ(fake.callsStartingWith("dde.initiate"),
              (std::vector<std::string>{"dde.initiate Excel|System"}));
}

TEST_F(CommandsTest, OpenFileSplitsTheChosenNameIntoFolderAndWorkbook) {
    // The dialog's first folder comes from this setting, not from the folder field set below.
    excel.setFileDialogFolder("C:\\Glimmerstation.cfg\\");
    form.AFF_DDE_STATUS.setCaption("CONNECT");
    fake.window.openFileAnswer = "C:\\Data\\Log.xls";
    form.INP_EXCEL_PATH.setText("D:\\Old\\");
    form.AFF_DDE_STATUS.setCaption("CONNECT");
    form.B_OPEN_FILE.click();

    // Excel's own files first, then every spreadsheet the LibreOffice bridge opens.
    EXPECT_EQ(
        fake.callsStartingWith("window.openFileDialog"),
        (std::vector<std::string>{"window.openFileDialog Excel Files (*.xl*)|*.xl*|Spreadsheets "
                                  "(*.xls;*.xlsx;*.xlsm;*.ods)|*.xls;*.xlsx;*.xlsm;*.ods"}));
    EXPECT_EQ(fake.window.openFileFolders, (std::vector<std::string>{"C:\\Glimmerstation.cfg\\"}));
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "C:\\Data\\");
    EXPECT_EQ(form.INP_EXCEL_NAME.text(), "Log.xls");
    EXPECT_EQ(form.INP_EXCEL_SHEET.text(), kSheet);
    // The topic is rebuilt from the chosen folder and workbook with the harness's sheet. The
    // status caption goes back to "---" for a new connection.
    EXPECT_EQ(form.INP_XLS_DIR.text(), kTopic);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "---");

    // The next opening starts in the chosen folder; Cancel changes nothing.
    fake.window.openFileAnswer = "";
    // An empty answer stands for Cancel.
    form.B_OPEN_FILE.click();
    EXPECT_EQ(fake.window.openFileFolders.back(), "C:\\Data\\");
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "C:\\Data\\");
    EXPECT_EQ(form.INP_EXCEL_NAME.text(), "Log.xls");
}

TEST_F(CommandsTest, OpenFileWithoutAFolderEmptiesTheFolderField) {
    fake.window.openFileAnswer = "Log.xls";
    form.B_OPEN_FILE.click();
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "");
    EXPECT_EQ(form.INP_EXCEL_NAME.text(), "Log.xls");
    // A bare file name gives an empty folder and a topic with no folder in front of it.
    EXPECT_EQ(form.INP_XLS_DIR.text(), "[Log.xls]Feuil1");
}

TEST_F(CommandsTest, SentNoDataSwapsTheFrames) {
    const auto shown = [&] {
        return std::vector<bool>{form.FR_DDE.visible(), form.FR_NO_DATA.visible(),
                                 form.PIC_NO_DATA.visible()};
    };
    form.SW_NO_DATA.setValue(1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, true}));
    form.SW_NO_DATA.setValue(0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    // Value 2 is handled like 1.
    form.SW_NO_DATA.setValue(2);  // greyed: no data goes out either
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, true}));
}

struct RecordCase {
    const char* row;
    const char* record;
};

class TestRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TestRecordTest, FiveDigitsAtLeast) {
    EXPECT_EQ(excel::testRecord(GetParam().row), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Records, TestRecordTest,
                         ::testing::Values(RecordCase{"7", "00007"}, RecordCase{" 12abc", "00012"},
                                           RecordCase{"123456", "123456"},
                                           RecordCase{"abc", "00000"}, RecordCase{"2.5", "00003"},
                                           RecordCase{"3.5", "00004"}, RecordCase{"0.4", "00000"},
                                           RecordCase{"-3", "-00003"},
                                           RecordCase{"-0.4", "00000"}));

}  // namespace
}  // namespace orvo::testing
