#include "spreadsheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zip_entry.h"

namespace orvo::standin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Reads the whole file as raw bytes; if the file cannot be opened, the stream yields nothing and
// the result is an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A nullopt range means rangeOf must refuse the item. Lowercase letters are accepted, and reversed
// corners come back ordered, so R5C3:R2C1 gives rows 2 to 5 and columns 1 to 3. Refused items
// include letters from another language's notation, a zero index, one past the largest row or
// column, a trailing colon or space, and the empty string.
TEST(RangeItemTest, ReadsTheNotationOfTheLanguage) {
    struct Case {
        const char* language;
        const char* item;
        std::optional<CellRange> range;
    };
    const Case cases[] = {
        {"english", "R5C1:R5C3", CellRange{5, 1, 5, 3}},
        {"English", "r5c1:r5c3", CellRange{5, 1, 5, 3}},
        {"english", "R7C2", CellRange{7, 2, 7, 2}},
        {"english", "R5C3:R2C1", CellRange{2, 1, 5, 3}},
        {"french", "L5C1:L5C3", CellRange{5, 1, 5, 3}},
        {"deutch", "R5K1:R5K3", CellRange{5, 1, 5, 3}},
        {"german", "Z5S1:Z5S3", CellRange{5, 1, 5, 3}},
        {"english", "L5C1:L5C3", std::nullopt},
        {"french", "R5C1:R5C3", std::nullopt},
        {"german", "R5K1:R5K3", std::nullopt},
        {"english", "51:53", std::nullopt},
        {"english", "R5Cabc:R5C0", std::nullopt},
        {"english", "R0C1", std::nullopt},
        {"english", "R1048577C1", std::nullopt},
        {"english", "R1C16385", std::nullopt},
        {"english", "R1048576C16384", CellRange{1048576, 16384, 1048576, 16384}},
        {"english", "R5C1:", std::nullopt},
        {"english", "R5C1 ", std::nullopt},
        {"english", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // notationOf is dereferenced without a check, so every language in the table must be one
        // it knows, in either letter case.
        const std::optional<CellRange> range = rangeOf(c.item, *notationOf(c.language));
        // ASSERT stops at the first mismatch in presence, so c.range is dereferenced below only
        // when both sides hold a value.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.language << " " << c.item;
        if (range) {
            EXPECT_EQ(
                std::tie(range->firstRow, range->firstColumn, range->lastRow, range->lastColumn),
                std::tie(c.range->firstRow, c.range->firstColumn, c.range->lastRow,
                         c.range->lastColumn))
                << c.item;
        }
    }
    // An unknown language gives an empty result rather than some default notation.
    EXPECT_FALSE(notationOf("Other"));
}

// Accepted forms are signs, leading zeros, surrounding spaces, exponents and a leading dot.
// Refused forms are trailing letters, hex, inf and nan, out-of-range values such as 1e999, dates,
// times, a lone sign and a leading tab.
TEST(NumberTest, RecognisesPlainDecimalNumbersOnly) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12},
        {"00007", 7},
        {"-0.5", -0.5},
        {"+3", 3},
        {" 12.5 ", 12.5},
        {"1e3", 1000},
        {".5", 0.5},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},
        {"04/03/2026", std::nullopt},
        {"09:05:30", std::nullopt},
        {"-", std::nullopt},
        {"\t5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        double value = 0;
        // The result comes back as a bool, and the number is written through the out parameter;
        // value is compared only when parsing succeeds.
        ASSERT_EQ(numberIn(text, value), expected.has_value()) << '"' << text << '"';
        if (expected) {
            EXPECT_DOUBLE_EQ(value, *expected) << text;
        }
    }
}

class SpreadsheetTest : public ::testing::Test {
  protected:
    // Drive-letter topics such as C:\Data resolve under root through this variable, so it is set
    // before the Spreadsheet is built.
    SpreadsheetTest() {
        ::setenv("ORVO_DRIVE_ROOT", root.c_str(), 1);
        Workbook book(root / "drive_c/Data/Book.xlsx", {"Sheet1", "Feuil2"});
        std::string error;
        // With open(false) a foreign file is not replaced; a failure is recorded here, and
        // construction still goes on, so each test then fails on its own checks.
        if (!book.open(false, error)) ADD_FAILURE() << error;
        std::vector<Workbook> books;
        books.push_back(std::move(book));
        spreadsheet = std::make_unique<Spreadsheet>(std::move(books), settings(), out);
    }
    ~SpreadsheetTest() override { fs::remove_all(root); }

    static SpreadsheetSettings settings() {
        SpreadsheetSettings s;
        s.macros = {"Macro1"};
        return s;
    }
    // The changed sheets are saved first; the dump then sits beside the workbook, named after the
    // workbook file plus the sheet name.
    std::string dump(const char* sheet) {
        EXPECT_TRUE(spreadsheet->saveChanged());
        return fileText(root / "drive_c/Data" / (std::string("Book.xlsx.") + sheet + ".tsv"));
    }

    // The process id keeps parallel test processes out of each other's folders; the destructor
    // removes this folder.
    fs::path root = fs::temp_directory_path() / ("orvo-standin-" + std::to_string(::getpid()));
    std::ostringstream out;
    std::unique_ptr<Spreadsheet> spreadsheet;
};

// Topics match without regard to case. A path prefix may use backslashes or slashes but must name
// the workbook's own folder on C:. Another drive, another folder, a missing bracket or a missing
// sheet is refused.
TEST_F(SpreadsheetTest, ServesItsWorkbookTopicsAndSystem) {
    // Creating Other shows that an existing folder is still refused when the workbook is not
    // there.
    fs::create_directories(root / "drive_c/Other");
    const std::pair<const char*, bool> cases[] = {
        {"[Book.xlsx]Sheet1", true},
        {"[BOOK.XLSX]sheet1", true},
        {"[Book.xlsx]Feuil2", true},
        {"C:\\Data\\[Book.xlsx]Sheet1", true},
        {"c:\\DATA\\[book.xlsx]SHEET1", true},
        {"C:/Data/[Book.xlsx]Sheet1", true},
        {"System", true},
        {"SYSTEM", true},
        {"[Book.xlsx]Sheet2", false},
        {"[Other.xlsx]Sheet1", false},
        {"C:\\Other\\[Book.xlsx]Sheet1", false},
        {"D:\\Data\\[Book.xlsx]Sheet1", false},
        {"Book.xlsx Sheet1", false},
        {"[Book.xlsx]", false},
    };
    for (const auto& [topic, served] : cases)
        EXPECT_EQ(spreadsheet->initiate(topic), served) << topic;
    // A host path under root that names the workbook's folder is accepted as well.
    const std::string local = (root / "drive_c/Data").string();
    EXPECT_TRUE(spreadsheet->initiate(local + "/[Book.xlsx]Sheet1"));
}

// Values fill the range row by row, CR LF separating rows. Values beyond the range's columns are
// dropped, and an empty trailing value leaves no cell. The dump lists rows in ascending order,
// each as its number followed by its cells from column 1. So row 2 reads "2", empty, "a", "b", and
// Feuil2 row 1 is just "x". Leading zeros, dates and times stay exactly as typed.
TEST_F(SpreadsheetTest, APokeFillsTheCellsOfItsRangeFromLeftToRight) {
    EXPECT_TRUE(spreadsheet->poke("[Book.xlsx]Sheet1", "R5C1:R5C3", "00007\t04/03/2026\t09:05:30"));
    EXPECT_TRUE(spreadsheet->poke("[Book.xlsx]Sheet1", "R2C2:R2C3", "a\tb\tdropped"));
    EXPECT_TRUE(spreadsheet->poke("[Book.xlsx]Sheet1", "R7C1:R8C2", "1\t2\r\n3\t4\r\n"));
    EXPECT_TRUE(spreadsheet->poke("[Book.xlsx]Sheet1", "R9C2", "\xE9t\xE9"));
    EXPECT_TRUE(spreadsheet->poke("[Book.xlsx]Feuil2", "R1C1:R1C2", "x\t"));
    EXPECT_EQ(dump("Sheet1"),
              "2\t\ta\tb\n"
              "5\t00007\t04/03/2026\t09:05:30\n"
              "7\t1\t2\n"
              "8\t3\t4\n"
              "9\t\t\xE9t\xE9\n");
    EXPECT_EQ(dump("Feuil2"), "1\tx\n");
}

// None of these pokes reaches Sheet1, so its dump is empty.
TEST_F(SpreadsheetTest, RefusesPokesOutsideAWorkbookTopicOrInAnotherNotation) {
    EXPECT_FALSE(spreadsheet->poke("System", "R1C1", "x"));
    EXPECT_FALSE(spreadsheet->poke("[Book.xlsx]Sheet9", "R1C1", "x"));
    EXPECT_FALSE(spreadsheet->poke("[Book.xlsx]Sheet1", "L1C1", "x"));
    EXPECT_EQ(dump("Sheet1"), "");
}

// Topic and macro names match without regard to case, and the name is echoed as written. An
// unknown macro is echoed with a refusal note. A wrong topic or an unquoted name prints nothing at
// all.
TEST_F(SpreadsheetTest, RunsKnownMacrosOnTheSystemTopic) {
    EXPECT_TRUE(spreadsheet->execute("System", "[RUN(\"Macro1\")]"));
    EXPECT_TRUE(spreadsheet->execute("system", "[run(\"MACRO1\")]"));
    EXPECT_FALSE(spreadsheet->execute("System", "[RUN(\"Other\")]"));
    EXPECT_FALSE(spreadsheet->execute("[Book.xlsx]Sheet1", "[RUN(\"Macro1\")]"));
    EXPECT_FALSE(spreadsheet->execute("System", "[RUN(Macro1)]"));
    EXPECT_EQ(out.str(), "RUN Macro1\nRUN MACRO1\nRUN Other (unknown macro, refused)\n");
}

// After SAVE, a number is stored as a bare value, with 00007 becoming 7. Text goes to the shared
// strings table and is referenced by index 0, being its first entry. Its non-ASCII bytes are
// re-encoded in the XML, and the second sheet's name is kept in the workbook.
TEST_F(SpreadsheetTest, TheWorkbookHoldsNumbersAsNumbersAndTextAsText) {
    ASSERT_TRUE(spreadsheet->poke("[Book.xlsx]Sheet1", "R3C1:R3C3", "12.5\t\xE9t\xE9\t00007"));
    ASSERT_TRUE(spreadsheet->execute("System", "[SAVE()]"));
    const fs::path xlsx = root / "drive_c/Data/Book.xlsx";
    const std::optional<std::string> sheet = testing::zipEntry(xlsx, "xl/worksheets/sheet1.xml");
    const std::optional<std::string> strings = testing::zipEntry(xlsx, "xl/sharedStrings.xml");
    const std::optional<std::string> book = testing::zipEntry(xlsx, "xl/workbook.xml");
    ASSERT_TRUE(sheet && strings && book);
    EXPECT_THAT(*sheet, HasSubstr("<c r=\"A3\"><v>12.5</v></c>"));
    EXPECT_THAT(*sheet, HasSubstr("<c r=\"B3\" t=\"s\"><v>0</v></c>"));
    EXPECT_THAT(*sheet, HasSubstr("<c r=\"C3\"><v>7</v></c>"));
    EXPECT_THAT(*strings, HasSubstr("<t>\xC3\xA9t\xC3\xA9</t>"));
    EXPECT_THAT(*book, HasSubstr("name=\"Feuil2\""));
}

class WorkbookFileTest : public ::testing::Test {
  protected:
    ~WorkbookFileTest() override { fs::remove_all(folder); }
    fs::path folder = fs::temp_directory_path() / ("orvo-workbook-" + std::to_string(::getpid()));
    fs::path path = folder / "Book.xlsx";
    std::string error;
};

// The inner scope ends the first Workbook before the second one opens the same file.
TEST_F(WorkbookFileTest, TheCellsOfAPreviousRunComeBack) {
    {
        Workbook first(path, {"Sheet1"});
        ASSERT_TRUE(first.open(false, error)) << error;
        first.setCell(first.sheets()[0], 4, 2, "kept");
        ASSERT_TRUE(first.save(error)) << error;
    }
    Workbook second(path, {"Sheet1"});
    ASSERT_TRUE(second.open(false, error)) << error;
    // Row 4 holds cells up to column 2, so column 1 comes back as an empty string.
    EXPECT_EQ(second.sheets()[0].rows.at(4), (std::vector<std::string>{"", "kept"}));
}

// A file that is not a workbook makes open(false) fail with an error mentioning --replace and
// leaves the bytes as they were. open(true) overwrites the file with a zip archive, whose bytes
// start with PK.
TEST_F(WorkbookFileTest, AnotherProgramsWorkbookIsReplacedOnlyWhenAskedTo) {
    fs::create_directories(folder);
    std::ofstream(path) << "someone's data";
    Workbook book(path, {"Sheet1"});
    EXPECT_FALSE(book.open(false, error));
    EXPECT_THAT(error, HasSubstr("--replace"));
    EXPECT_EQ(fileText(path), "someone's data");
    EXPECT_TRUE(book.open(true, error)) << error;
    EXPECT_EQ(fileText(path).substr(0, 2), "PK");
    EXPECT_THAT(fileText(path), Not(HasSubstr("someone's data")));
}

}  // namespace
}  // namespace orvo::standin
