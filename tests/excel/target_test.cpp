/*
 * Tests how the folder, name and sheet fields become the spreadsheet topic, how a cell range item
 * is spelled in each notation, and how the language switch asks for the words COLUMN and ROW.
 * Setting a target field stores a cleaned copy in that field's tag and rebuilds the topic field.
 * Editing any target field, or the topic itself, puts the link status back to "---". Choosing
 * Other opens one input box per missing word, column first, and counts the saves the harness sees.
 * Built-in languages empty both words.
 */
#include <gtest/gtest.h>

#include "excel/notation.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

using excel::language::kEnglish;
using excel::language::kOther;

// --- Excel topic ----------------------------------------------------------------------

struct TopicCase {
    // Names each instantiated case through NamedByLabel.
    const char* label;
    const char* folder;
    const char* name;
    const char* sheet;
    // Expected folder tag: spaces trimmed, forward slashes made backslashes and one trailing
    // backslash added. A blank folder gives an empty tag, and a tab is not trimmed.
    const char* cleanFolder;
    // Expected name tag: square brackets dropped and outer spaces trimmed, while tabs stay.
    const char* cleanName;
    // Expected topic: clean folder, then the clean name in brackets, then the sheet trimmed of
    // spaces but otherwise as typed.
    const char* topic;
};

// Joins the parameter with the harness so each case starts from a fresh form.
class TopicTest : public ::testing::TestWithParam<TopicCase>, public ExcelHarness {};

TEST_P(TopicTest, FieldsGiveCleanedCopiesAndTopic) {
    const TopicCase& c = GetParam();
    // All three fields are set before anything is checked, so the topic reflects the three values
    // of the case together.
    form.INP_EXCEL_PATH.setText(c.folder);
    form.INP_EXCEL_NAME.setText(c.name);
    form.INP_EXCEL_SHEET.setText(c.sheet);

    EXPECT_EQ(form.INP_EXCEL_PATH.tag(), c.cleanFolder);
    EXPECT_EQ(form.INP_EXCEL_NAME.tag(), c.cleanName);
    EXPECT_EQ(form.INP_XLS_DIR.text(), c.topic);
    // The fields themselves keep what was typed.
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), c.folder);
}

// Each case is named by its label field, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(
    Topics, TopicTest,
    ::testing::Values(
        TopicCase{"SlashesAndBlanks", " C:/Data", "[Log.xls]", "Feuil1 ", "C:\\Data\\", "Log.xls",
                  "C:\\Data\\[Log.xls]Feuil1"},
        TopicCase{"TrailingSlash", "C:/Data/", "Log.xls", "S", "C:\\Data\\", "Log.xls",
                  "C:\\Data\\[Log.xls]S"},
        TopicCase{"NoTrailingBackslash", "C:\\Data", "Log.xls", "S", "C:\\Data\\", "Log.xls",
                  "C:\\Data\\[Log.xls]S"},
        TopicCase{"EmptyFolder", "", "Log.xls", "Feuil1", "", "Log.xls", "[Log.xls]Feuil1"},
        TopicCase{"BlankFolder", "   ", "Log.xls", "Feuil1", "", "Log.xls", "[Log.xls]Feuil1"},
        TopicCase{"TabBeforeFolderStays", "\tC:\\Data", "Log.xls", "S", "\tC:\\Data\\", "Log.xls",
                  "\tC:\\Data\\[Log.xls]S"},
        TopicCase{"SheetKeepsBracketsAndSlashes", "C:\\Data\\", "Log.xls", " [S]/x ", "C:\\Data\\",
                  "Log.xls", "C:\\Data\\[Log.xls][S]/x"},
        TopicCase{"FolderKeepsBrackets", "C:\\[x]", "a[b]c.xls", "S", "C:\\[x]\\", "abc.xls",
                  "C:\\[x]\\[abc.xls]S"},
        TopicCase{"NameTabsStay", "C:\\", "\tLog.xls ", "S", "C:\\", "\tLog.xls",
                  "C:\\[\tLog.xls]S"}),
    NamedByLabel());

class TargetTest : public ::testing::Test, public ExcelHarness {};

// Unlike the name tag, the sheet tag keeps its brackets: only outer spaces go.
TEST_F(TargetTest, SheetTagIsTrimmedOnly) {
    form.INP_EXCEL_SHEET.setText("  [Sheet 1]  ");
    EXPECT_EQ(form.INP_EXCEL_SHEET.tag(), "[Sheet 1]");
}

TEST_F(TargetTest, EditingATargetFieldOrTheTopicMarksTheStatus) {
    // The topic field is in the list too, so a hand edit of the topic resets the status as well.
    for (TextBox* field :
         {&form.INP_EXCEL_PATH, &form.INP_EXCEL_NAME, &form.INP_EXCEL_SHEET, &form.INP_XLS_DIR}) {
        // The caption is set again on each pass, so each field's edit is proven on its own rather
        // than by an earlier one.
        form.AFF_DDE_STATUS.setCaption("CONNECT");
        // Appending "x" guarantees the text really changes.
        field->setText(field->text() + "x");
        // Streaming the field name tells which field failed.
        EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "---") << field->name();
    }
}

TEST_F(TargetTest, MakeExcelTopicReadsTheFieldsAsTheyStand) {
    // Tags are empty until the topic is first made from the design values.
    ExcelHarness fresh(false);
    EXPECT_EQ(fresh.form.INP_EXCEL_PATH.tag(), "");
    // Reads the design values of the three fields and fills both the tags and the topic from them.
    fresh.excel.MAKE_EXCEL_TOPIC();
    EXPECT_EQ(fresh.form.INP_XLS_DIR.text(), "C:\\Glimmerstation.CFG\\[PalisadeHost.xls]Sheet1");
    EXPECT_EQ(fresh.form.INP_EXCEL_PATH.tag(), "C:\\Glimmerstation.CFG\\");
    EXPECT_EQ(fresh.form.INP_EXCEL_NAME.tag(), "PalisadeHost.xls");
    EXPECT_EQ(fresh.form.INP_EXCEL_SHEET.tag(), "Sheet1");
}

// --- Range items ----------------------------------------------------------------------

struct ItemCase {
    const char* label;
    excel::Notation notation;
    const char* row;
    const char* column;
    // Count added to the numeric value of the column to give the last column. The column text "1"
    // with 2 tabs gives 3.
    std::size_t tabs;
    const char* item;
};

class RangeItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(RangeItemTest, Item) {
    const ItemCase& c = GetParam();
    // The item is the row initial, the row, the column initial and the column, then ":" and the
    // same with the last column. English, row 5, column 1 and 2 tabs give R5C1:R5C3. Row and first
    // column keep their text as given, so " 7" and " 2x" stay. The last column is numeric: "abc"
    // gives 0, " 2x" plus 1 gives 3, and "1.5" plus 2 gives 3.5.
    EXPECT_EQ(excel::rangeItem(c.notation, c.row, c.column, excel::lastColumn(c.column, c.tabs)),
              c.item);
}

INSTANTIATE_TEST_SUITE_P(
    Items, RangeItemTest,
    ::testing::Values(
        ItemCase{"English", excel::builtInNotation(excel::language::kEnglish), "5", "1", 2,
                 "R5C1:R5C3"},
        ItemCase{"French", excel::builtInNotation(excel::language::kFrench), "5", "1", 2,
                 "L5C1:L5C3"},
        ItemCase{"Deutch", excel::builtInNotation(excel::language::kDeutch), "5", "1", 2,
                 "R5K1:R5K3"},
        ItemCase{"German", excel::builtInNotation(excel::language::kGerman), "5", "1", 2,
                 "Z5S1:Z5S3"},
        ItemCase{"OtherWords", excel::otherNotation("wiersz", "kolumna"), "5", "1", 2, "W5K1:W5K3"},
        ItemCase{"OtherAccentedInitial", excel::otherNotation("\xe9l", "\xe7o"), "5", "1", 0,
                 "\xc9"
                 "5\xc7"
                 "1:\xc9"
                 "5\xc7"
                 "1"},
        // Windows-1252 keeps these outside Latin-1's pairs: z caron and oe.
        ItemCase{"OtherWindows1252Initial",
                 excel::otherNotation("\x9e"
                                      "a",
                                      "\x9c"
                                      "o"),
                 "5", "1", 0,
                 "\x8e"
                 "5\x8c"
                 "1:\x8e"
                 "5\x8c"
                 "1"},
        ItemCase{"OtherEmptyWords", excel::otherNotation("", ""), "5", "1", 2, "51:53"},
        ItemCase{"OneCell", excel::builtInNotation(excel::language::kEnglish), "5", "1", 0,
                 "R5C1:R5C1"},
        ItemCase{"ColumnWithoutNumber", excel::builtInNotation(excel::language::kEnglish), "5",
                 "abc", 0, "R5Cabc:R5C0"},
        ItemCase{"ColumnTextKept", excel::builtInNotation(excel::language::kEnglish), "7", "01", 2,
                 "R7C01:R7C3"},
        ItemCase{"RowTextKept", excel::builtInNotation(excel::language::kEnglish), " 7", " 2x", 1,
                 "R 7C 2x:R 7C3"},
        ItemCase{"FractionalColumn", excel::builtInNotation(excel::language::kEnglish), "5", "1.5",
                 2, "R5C1.5:R5C3.5"}),
    NamedByLabel());

// --- Language ---------------------------------------------------------------------------

class LanguageTest : public ::testing::Test, public ExcelHarness {
  protected:
    // Titles of every input box shown so far, in the order they were asked.
    std::vector<std::string> askedTitles() const {
        std::vector<std::string> titles;
        for (const auto& input : fake.window.inputs) titles.push_back(input.title);
        return titles;
    }
    // The translated words live in the captions of the two display labels.
    const std::string& columnWord() const { return form.AFF_LANGUAGE_Other_Col.caption(); }
    const std::string& rowWord() const { return form.AFF_LANGUAGE_Other_Row.caption(); }
};

TEST_F(LanguageTest, BuiltInLanguageEmptiesTheWordsAndOtherAsksForThemAgain) {
    form.SW_LANGUE.select(kOther);  // design words COLUMN and ROW present: nothing asked
    EXPECT_TRUE(fake.window.inputs.empty());

    // Choosing a built-in language clears both translated words, as the next two checks show.
    form.SW_LANGUE.select(kEnglish);
    EXPECT_EQ(columnWord(), "");
    EXPECT_EQ(rowWord(), "");

    // Answers are taken front-first: column word, then row word.
    fake.window.inputAnswers = {"kolumna", "wiersz"};
    form.SW_LANGUE.select(kOther);
    EXPECT_EQ(askedTitles(),
              (std::vector<std::string>{"Translate the word COLUMN", "Translate the word ROW"}));
    EXPECT_EQ(fake.window.inputs[0].prompt, "Translate the word COLUMN in your language");
    EXPECT_EQ(fake.window.inputs[1].prompt, "Translate the word ROW in your language");
    EXPECT_EQ(columnWord(), "kolumna");
    EXPECT_EQ(rowWord(), "wiersz");
    // One save after both answers, not one per word.
    EXPECT_EQ(saves, 1);
}

TEST_F(LanguageTest, OtherButtonWithEmptyWordsAsksTwiceAndSavesTwice) {
    form.SW_LANGUE.select(kEnglish);
    // Second round: the user edits the first answer, then cancels.
    fake.window.inputAnswers = {"kolumna", "wiersz", "Kolumne", std::nullopt};
    form.B_SELECT_LANGUAGE_OTHER.click();

    // Two prompts per round: the first round fills the empty words, and the second offers them
    // again for editing.
    ASSERT_EQ(fake.window.inputs.size(), 4u);
    // The second round offers the first round's answers as defaults.
    EXPECT_EQ(fake.window.inputs[2].defaultText, "kolumna");
    EXPECT_EQ(fake.window.inputs[3].defaultText, "wiersz");
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(form.SW_LANGUE.isSelected(kOther));
    EXPECT_EQ(columnWord(), "Kolumne");
    EXPECT_EQ(rowWord(), "");  // Cancel gives an empty word
}

TEST_F(LanguageTest, OtherButtonWithBothWordsAsksOnceAndSavesOnce) {
    form.SW_LANGUE.select(kEnglish);
    form.AFF_LANGUAGE_Other_Col.setCaption("kolumna");
    form.AFF_LANGUAGE_Other_Row.setCaption("wiersz");
    // std::nullopt plays Cancel on the column prompt.
    fake.window.inputAnswers = {std::nullopt, "rzad"};
    form.B_SELECT_LANGUAGE_OTHER.click();

    EXPECT_EQ(askedTitles(),
              (std::vector<std::string>{"Translate the word COLUMN", "Translate the word ROW"}));
    EXPECT_EQ(fake.window.inputs[0].defaultText, "kolumna");
    EXPECT_EQ(saves, 1);
    // Cancel empties the column word even though a word was offered as default.
    EXPECT_EQ(columnWord(), "");
    EXPECT_EQ(rowWord(), "rzad");
    EXPECT_TRUE(form.SW_LANGUE.isSelected(kOther));
}

TEST_F(LanguageTest, CancelledWordIsAskedForAtTheNextClickOfOther) {
    fake.window.inputAnswers = {std::nullopt, std::nullopt};
    form.B_SELECT_LANGUAGE_OTHER.click();  // words present: asks once, both cancelled
    EXPECT_EQ(columnWord(), "");
    form.SW_LANGUE.select(kEnglish);
    form.SW_LANGUE.select(kOther);
    // Two prompts from the click and two more when Other is chosen again, because the cancelled
    // words are empty.
    EXPECT_EQ(fake.window.inputs.size(), 4u);
    EXPECT_EQ(saves, 2);
}

// The user clicks "Other" while it is selected already: the cancelled words are asked again.
TEST_F(LanguageTest, ClickOnTheSelectedOtherAsksAgainForCancelledWords) {
    form.SW_LANGUE.select(kEnglish);
    fake.window.inputAnswers = {std::nullopt, std::nullopt};
    // A click on the switch rather than a select, so clicking the option already chosen can be
    // tested below.
    form.SW_LANGUE.click(kOther);
    ASSERT_EQ(fake.window.inputs.size(), 2u);
    EXPECT_EQ(columnWord(), "");

    fake.window.inputAnswers = {"kolumna", "wiersz"};
    // Other is already selected, yet the click asks again because both words are empty.
    form.SW_LANGUE.click(kOther);
    EXPECT_EQ(fake.window.inputs.size(), 4u);
    EXPECT_EQ(columnWord(), "kolumna");
    EXPECT_EQ(rowWord(), "wiersz");

    form.SW_LANGUE.click(kOther);  // both words present: nothing asked
    EXPECT_EQ(fake.window.inputs.size(), 4u);
}

}  // namespace
}  // namespace orvo::testing
