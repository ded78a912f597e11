/*
 * Tests that the settings store writes the form's sixteen fields as CRLF-ended lines to one file
 * per instance folder, and reads them back into the form. Each test gets a fake file system and
 * window (fake), the form and the settings object from ConfigParts. loadLines places a file at
 * kSettingsPath and then calls LOAD_CFG. The tests check that a save replaces the file in a single
 * write, that a load runs each control's change handling in file order, that number lines round
 * and range-check, that short files keep or reset fields by line, and that a load also reads the
 * current row from its own file.
 */
#include "config/plugin_settings.h"

#include <gtest/gtest.h>

#include "case_names.h"
#include "config_fixture.h"

namespace orvo::config {
namespace {

using testing::ConfigParts;
using testing::fileOf;
using testing::kDefaultLines;
using testing::kSettingsPath;

class PluginSettingsTest : public ::testing::Test, protected ConfigParts {
  protected:
    // Replaces whatever file is at kSettingsPath with fileOf(lines) and then loads it, so every
    // load here reads the default instance's path.
    void loadLines(const std::vector<std::string>& lines) {
        fake.files.addFile(kSettingsPath, fileOf(lines));
        settings.LOAD_CFG();
    }
};

// A fresh fixture holds the form's design values. Check boxes are written as " 1 " with a blank on
// each side, the language option as " 0" with a leading blank only, and the macro line is empty,
// so the text ends in two CRLFs.
TEST_F(PluginSettingsTest, FirstSaveWritesTheSixteenDefaultLines) {
    settings.save();
    EXPECT_EQ(fake.files.content(kSettingsPath),
              "C:\\Glimmerstation.CFG\\\r\nPalisadeHost.xls\r\nSheet1\r\n1\r\n65536\r\n1\r\n 1 "
              "\r\n 1 \r\n"
              "0.0.0.0\r\n20296\r\n 0\r\nCOLUMN\r\nROW\r\n 0 \r\n 0 \r\n\r\n");
}

TEST_F(PluginSettingsTest, SaveReplacesTheWholeFileInOneWrite) {
    // Twenty stale lines are more than the sixteen that are written. The save must still leave
    // exactly sixteen, without a files.remove call and with a single write.
    fake.files.addFile(kSettingsPath, fileOf(std::vector<std::string>(20, "old line")));
    settings.save();
    EXPECT_EQ(fake.files.content(kSettingsPath), fileOf(kDefaultLines));
    EXPECT_TRUE(fake.callsStartingWith("files.remove").empty());
    EXPECT_EQ(writesOf(kSettingsPath), 1u);
}

TEST_F(PluginSettingsTest, SaveButtonSaves) {
    // The button's click ends in the same save as settings.save().
    form.B_SAVE_CFG.click();
    EXPECT_EQ(fake.files.content(kSettingsPath), fileOf(kDefaultLines));
}

TEST_F(PluginSettingsTest, SaveThatCannotWriteChangesNothing) {
    // With the fake file system read-only, the write fails. No file appears and the form keeps its
    // text, so a failed save neither leaves a partial file nor resets fields.
    fake.files.readOnly = true;
    form.INP_MACRO.setText("Macro1");
    settings.save();
    EXPECT_FALSE(fake.files.fileExists(kSettingsPath));
    EXPECT_EQ(form.INP_MACRO.text(), "Macro1");
}

TEST_F(PluginSettingsTest, EachInstanceHasItsOwnFolder) {
    fake.files.addFile(kSettingsPath, "plain instance\r\n");
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\DDE_Ethernet.cfg", fileOf(kDefaultLines));
    // The caption of AFF_INSTANCE is appended to the folder name, so "_Line2" gives
    // C:\Glimmerstation.CFG_Line2. Both the load and the save then use that folder's
    // DDE_Ethernet.cfg and leave the file at kSettingsPath as it was.
    form.AFF_INSTANCE.setCaption("_Line2");
    EXPECT_EQ(settings.configFolder(), "C:\\Glimmerstation.CFG_Line2");

    settings.LOAD_CFG();
    form.INP_EXCEL_SHEET.setText("Line2 sheet");
    settings.save();
    EXPECT_EQ(fake.files.content(kSettingsPath), "plain instance\r\n");
    auto lines = kDefaultLines;
    // Index 2 is the third line, the sheet name.
    lines[2] = "Line2 sheet";
    EXPECT_EQ(fake.files.content("C:\\Glimmerstation.CFG_Line2\\DDE_Ethernet.cfg"), fileOf(lines));
}

TEST_F(PluginSettingsTest, SavedValuesReadBackExactly) {
    // Every field is given a value other than its default. Text fields keep their blanks on save,
    // while switches are written as " n " and the language option as " n".
    form.INP_EXCEL_PATH.setText("D:\\Data\\");
    form.INP_EXCEL_NAME.setText("Book1.xls");
    form.INP_EXCEL_SHEET.setText("Feuil1  ");  // trailing blanks are kept
    form.INP_MIN_ROW.setText("5");
    form.INP_MAX_ROW.setText("500");
    form.INP_THE_COL.setText("3");
    form.SW_ADD_DATE.setValue(2);
    form.SW_ADD_TIME.setValue(0);
    form.INP_IP_TCP.setText("10.0.0.7");
    form.INP_IP_PORT.setText("20300");
    form.SW_LANGUE.select(3);
    form.AFF_LANGUAGE_Other_Col.setCaption("kolumna");
    form.AFF_LANGUAGE_Other_Row.setCaption("wiersz");
    form.SW_RESET_ON_CONNECT.setValue(1);
    form.SW_NO_DATA.setValue(1);
    form.INP_MACRO.setText(" Macro1 ");
    settings.save();
    const std::string saved = *fake.files.content(kSettingsPath);
    EXPECT_EQ(saved,
              fileOf({"D:\\Data\\", "Book1.xls", "Feuil1  ", "5", "500", "3", " 2 ", " 0 ",
                      "10.0.0.7", "20300", " 3", "kolumna", "wiersz", " 1 ", " 1 ", " Macro1 "}));

    // A second, separate set of parts loads the saved text and saves it again. Byte-equal output
    // shows that load and save are exact inverses for these values.
    ConfigParts next;
    next.fake.files.addFile(kSettingsPath, saved);
    next.settings.LOAD_CFG();
    next.settings.save();
    EXPECT_EQ(next.fake.files.content(kSettingsPath), saved);
}

TEST_F(PluginSettingsTest, LoadRunsTheChangeHandlingOfEachField) {
    std::vector<std::string> raised;
    form.INP_EXCEL_SHEET.onChange.connect(
        [&] { raised.push_back("sheet " + form.INP_EXCEL_SHEET.text()); });
    form.INP_IP_PORT.onChange.connect([&] { raised.push_back("port " + form.INP_IP_PORT.text()); });
    form.SW_NO_DATA.onClick.connect(
        [&] { raised.push_back("no data " + std::to_string(form.SW_NO_DATA.value())); });
    form.INP_MACRO.onChange.connect([&] { raised.push_back("macro " + form.INP_MACRO.text()); });
    auto lines = kDefaultLines;
    lines[2] = "Data";
    lines[9] = "20300";
    lines[14] = " 1 ";
    lines[15] = "Macro1";
    loadLines(lines);
    EXPECT_EQ(raised,
              (std::vector<std::string>{"sheet Data", "port 20300", "no data 1", "macro Macro1"}));
}

// Number lines: blanks skipped, halves to the even neighbour, no number reads as 0, and a
// value out of range leaves the control as it was.
struct NumberLine {
    // One-based line number. The case is applied to index line - 1.
    std::size_t line;  // 7: SW_ADD_DATE (1 before the load), 11: SW_LANGUE (2 before the load)
    std::string text;
    int expected;
};
// Prints the case as its line and quoted text whenever gtest prints the parameter.
void PrintTo(const NumberLine& c, std::ostream* out) {
    *out << "line " << c.line << " \"" << c.text << "\"";
}

class NumberLineTest : public PluginSettingsTest,
                       public ::testing::WithParamInterface<NumberLine> {};

TEST_P(NumberLineTest, SetsOrKeepsTheControl) {
    const NumberLine& c = GetParam();
    // Setting 2 first makes a kept value visible, since the default file holds " 0" for this line.
    form.SW_LANGUE.select(2);
    auto lines = kDefaultLines;
    lines[c.line - 1] = c.text;
    loadLines(lines);
    EXPECT_EQ(c.line == 7 ? form.SW_ADD_DATE.value() : form.SW_LANGUE.selected(), c.expected);
}

// Worked cases: "1.5" and "2.5" both give 2, while "2.51" rounds to 3, which like 7 and -1 is no
// check box value, so the earlier 1 stays. " 2x" reads its leading 2. For the language, "4.5"
// gives 4, and "5.5" rounds to 6, which like 9 and -1 keeps 2. "abc" reads 0 and selects option 0.
INSTANTIATE_TEST_SUITE_P(Lines, NumberLineTest,
                         ::testing::Values(NumberLine{7, " 0 ", 0}, NumberLine{7, "1.5", 2},
                                           NumberLine{7, "2.5", 2}, NumberLine{7, "0.5", 0},
                                           NumberLine{7, "abc", 0}, NumberLine{7, "", 0},
                                           NumberLine{7, " 2x", 2}, NumberLine{7, "7", 1},
                                           NumberLine{7, "-1", 1}, NumberLine{7, "2.51", 1},
                                           NumberLine{11, " 4", 4}, NumberLine{11, "4.5", 4},
                                           NumberLine{11, "5.5", 2}, NumberLine{11, "9", 2},
                                           NumberLine{11, "-1", 2}, NumberLine{11, "abc", 0}),
                         test::namedByPrinting());

TEST_F(PluginSettingsTest, TenLineFileGivesTheDefaultsOfLines11To16) {
    form.SW_LANGUE.select(3);
    form.AFF_LANGUAGE_Other_Col.setCaption("K");
    form.AFF_LANGUAGE_Other_Row.setCaption("W");
    form.SW_RESET_ON_CONNECT.setValue(1);
    form.SW_NO_DATA.setValue(1);
    form.INP_MACRO.setText("Macro1");
    loadLines({kDefaultLines.begin(), kDefaultLines.begin() + 10});

    EXPECT_EQ(form.SW_LANGUE.selected(), 0);
    EXPECT_EQ(form.AFF_LANGUAGE_Other_Col.caption(), "");
    EXPECT_EQ(form.AFF_LANGUAGE_Other_Row.caption(), "");
    EXPECT_EQ(form.SW_RESET_ON_CONNECT.value(), 0);
    EXPECT_EQ(form.SW_NO_DATA.value(), 0);
    EXPECT_EQ(form.INP_MACRO.text(), "");
    settings.save();
    auto lines = kDefaultLines;
    // Indexes 11 and 12 are the two word lines, now empty instead of COLUMN and ROW.
    lines[11] = lines[12] = "";
    EXPECT_EQ(fake.files.content(kSettingsPath), fileOf(lines));
}

TEST_F(PluginSettingsTest, MissingLinesOneToTenKeepTheirFields) {
    form.INP_MIN_ROW.setText("5");
    form.SW_ADD_TIME.setValue(0);
    form.INP_IP_PORT.setText("20300");
    loadLines({"D:\\Data\\", "Book1.xls", "Feuil1"});
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "D:\\Data\\");
    EXPECT_EQ(form.INP_EXCEL_SHEET.text(), "Feuil1");
    EXPECT_EQ(form.INP_MIN_ROW.text(), "5");
    EXPECT_EQ(form.INP_MAX_ROW.text(), "65536");
    EXPECT_EQ(form.SW_ADD_TIME.value(), 0);
    EXPECT_EQ(form.INP_IP_PORT.text(), "20300");
    EXPECT_EQ(form.AFF_LANGUAGE_Other_Col.caption(), "");

    // An empty file changes none of the first ten fields either.
    loadLines({});
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "D:\\Data\\");
    EXPECT_EQ(form.INP_IP_PORT.text(), "20300");
}

// With no settings file, every field keeps its design value and no language click is raised. The
// row is still read, here from C:\PalisadeHostDDE.POS.
TEST_F(PluginSettingsTest, NoFileChangesNoFieldAndStillReadsTheRow) {
    fake.files.addFile("C:\\PalisadeHostDDE.POS", "42\r\n");
    int languageClicks = 0;
    form.SW_LANGUE.onClick.connect([&](int) { ++languageClicks; });
    settings.LOAD_CFG();
    EXPECT_EQ(form.INP_CUR_ROW.text(), "42");
    EXPECT_EQ(form.INP_EXCEL_SHEET.text(), "Sheet1");
    EXPECT_EQ(form.AFF_LANGUAGE_Other_Col.caption(), "COLUMN");
    EXPECT_EQ(languageClicks, 0);
}

TEST_F(PluginSettingsTest, RowComesFromTheFileOfTheLoadedWorkbook) {
    testing::keepCleanedCopies(form);
    fake.files.addFile("D:\\Data\\Book1.POS", "120\r\n7\r\n");
    auto lines = kDefaultLines;
    // The path "D:/Data" and the name "[Book1.xls]" from the file lead to D:\Data\Book1.POS. Only
    // that file's first line, 120, becomes the row.
    lines[0] = "D:/Data";
    lines[1] = "[Book1.xls]";
    loadLines(lines);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "120");
}

// Option 5 with an empty language word: the Excel module's handling of option 5 asks for
// both words and saves. It must run once the file has been read, not while it is read.
TEST_F(PluginSettingsTest, OtherLanguageWithAnEmptyWordAsksAfterTheFileIsRead) {
    // Records what the handler saw at each click: the option, the column word, the macro, the
    // file's text, and the number of writes so far.
    struct Call {
        int option;
        std::string column, macro, fileAtThatTime;
        std::size_t savesBefore;
    };
    std::vector<Call> calls;
    // The handler stands in for the Excel module. For option 5 with either word empty, it asks for
    // both words through input boxes and then saves.
    form.SW_LANGUE.onClick.connect([&](int option) {
        calls.push_back({option, form.AFF_LANGUAGE_Other_Col.caption(), form.INP_MACRO.text(),
                         fake.files.content(kSettingsPath).value_or(""), writesOf(kSettingsPath)});
        auto& col = form.AFF_LANGUAGE_Other_Col;
        auto& row = form.AFF_LANGUAGE_Other_Row;
        if (option != 5 || (!col.caption().empty() && !row.caption().empty())) return;
        col.setCaption(fake.window.inputBox("", "COLUMN", col.caption()).value_or(""));
        row.setCaption(fake.window.inputBox("", "ROW", row.caption()).value_or(""));
        settings.save();
    });
    // Answers queued for the two input boxes, in column-then-row order.
    fake.window.inputAnswers = {"kolumna", "wiersz"};
    auto lines = kDefaultLines;
    lines[10] = " 5";
    lines[11] = "";
    lines[12] = "wiersz";
    lines[15] = "Macro1";
    const std::string original = fileOf(lines);
    loadLines(lines);

    // Selecting option 5 from line 11 finds the words of the window set and asks nothing;
    // the question comes after line 16, with the file as it was read.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].option, 5);
    EXPECT_EQ(calls[0].column, "COLUMN");
    EXPECT_EQ(calls[1].option, 5);
    EXPECT_EQ(calls[1].column, "");
    EXPECT_EQ(calls[1].macro, "Macro1");
    EXPECT_EQ(calls[1].fileAtThatTime, original);
    EXPECT_EQ(calls[1].savesBefore, 0u);
    EXPECT_EQ(fake.window.inputs.size(), 2u);

    // The save made by the handler writes the answered column word. The row answer equals the word
    // already there.
    lines[11] = "kolumna";
    EXPECT_EQ(fake.files.content(kSettingsPath), fileOf(lines));
}

}  // namespace
}  // namespace orvo::config
