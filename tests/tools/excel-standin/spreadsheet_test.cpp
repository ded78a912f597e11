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

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SpreadsheetTest : public ::testing::Test {
  protected:
    // The drive root is set before anything is built; the topics naming C:\Data are expected to
    // resolve to root/drive_c/Data, as ServesItsWorkbookTopicsAndSystem checks.
    SpreadsheetTest() {
        ::setenv("ORVO_DRIVE_ROOT", root.c_str(), 1);
        Workbook book(root / "drive_c/Data/Book.xlsx", {"Sheet1", "Feuil2"});
        std::string error;
        // open(false, ...) does not replace a file another program wrote. A failure is only
        // recorded, so the fixture still builds the Spreadsheet and each test reports its own
        // failures.
        if (!book.open(false, error)) ADD_FAILURE() << error;
        std::vector<Workbook> books;
        books.push_back(std::move(book));
        spreadsheet = std::make_unique<Spreadsheet>(std::move(books), settings(), out);
    }
    ~SpreadsheetTest() override { fs::remove_all(root); }

    // Only Macro1 is known; RunsKnownMacrosOnTheSystemTopic expects any other name to be refused
    // and logged as unknown.
    static SpreadsheetSettings settings() {
        SpreadsheetSettings s;
        s.macros = {"Macro1"};
        return s;
    }
    // Rows come out in ascending order whatever the poke order, each as its row number followed by
    // its cells: pokes on rows 5, 2, 7, 8, 9 dump as 2, 5, 7, 8, 9. A sheet never poked dumps as
    // "".
    std::string dump(const char* sheet) {
        EXPECT_TRUE(spreadsheet->saveChanged());
        return fileText(root / "drive_c/Data" / (std::string("Book.xlsx.") + sheet + ".tsv"));
    }

    // The pid keeps parallel test processes apart; every test in one process reuses the name, and
    // the destructor empties it between tests.
    fs::path root = fs::temp_directory_path() / ("orvo-standin-" + std::to_string(::getpid()));
    std::ostringstream out;
    std::unique_ptr<Spreadsheet> spreadsheet;
};

// Folder, workbook and sheet match without regard to case, and either slash separates folders. A
// D: drive, another folder, an unknown sheet, or a topic without brackets or without a sheet is
// not served. drive_c/Other exists, so its refusals come from the missing workbook.
TEST_F(SpreadsheetTest, ServesItsWorkbookTopicsAndSystem) {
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
    // The workbook's folder given as a local path, with a forward slash, is served as well.
    const std::string local = (root / "drive_c/Data").string();
    EXPECT_TRUE(spreadsheet->initiate(local + "/[Book.xlsx]Sheet1"));
}

// Data beyond the range is dropped: "a\tb\tdropped" on R2C2:R2C3 fills only columns 2 and 3.
// "\r\n" starts the next row of the range, and an empty trailing cell writes nothing, so "x\t"
// dumps as "1\tx". Leading zeros and dates stay text in the dump.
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

// Each is refused for a different reason: System has no cells, Sheet9 is no sheet, and L1C1 is
// French notation. A refused poke writes nothing, so the dump is empty.
TEST_F(SpreadsheetTest, RefusesPokesOutsideAWorkbookTopicOrInAnotherNotation) {
    EXPECT_FALSE(spreadsheet->poke("System", "R1C1", "x"));
    EXPECT_FALSE(spreadsheet->poke("[Book.xlsx]Sheet9", "R1C1", "x"));
    EXPECT_FALSE(spreadsheet->poke("[Book.xlsx]Sheet1", "L1C1", "x"));
    EXPECT_EQ(dump("Sheet1"), "");
}

// Topic, RUN and macro name match without regard to case; the log keeps the name as the client
// wrote it. A known macro on a workbook topic, or an unquoted name, is refused without a log line.
TEST_F(SpreadsheetTest, RunsKnownMacrosOnTheSystemTopic) {
    EXPECT_TRUE(spreadsheet->execute("System", "[RUN(\"Macro1\")]"));
    EXPECT_TRUE(spreadsheet->execute("system", "[run(\"MACRO1\")]"));
    EXPECT_FALSE(spreadsheet->execute("System", "[RUN(\"Other\")]"));
    EXPECT_FALSE(spreadsheet->execute("[Book.xlsx]Sheet1", "[RUN(\"Macro1\")]"));
    EXPECT_FALSE(spreadsheet->execute("System", "[RUN(Macro1)]"));
    EXPECT_EQ(out.str(), "RUN Macro1\nRUN MACRO1\nRUN Other (unknown macro, refused)\n");
}

// In the .xlsx, "00007" becomes the number 7, although the dump keeps it as text. Text goes to
// shared string 0, and Feuil2 is listed even though it was never poked.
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

// The inner scope ends `first` before `second` opens the same file. Row 4 holds two cells because
// setCell's column 2 leaves column 1 empty.
TEST_F(WorkbookFileTest, TheCellsOfAPreviousRunComeBack) {
    {
        Workbook first(path, {"Sheet1"});
        ASSERT_TRUE(first.open(false, error)) << error;
        first.setCell(first.sheets()[0], 4, 2, "kept");
        ASSERT_TRUE(first.save(error)) << error;
    }
    Workbook second(path, {"Sheet1"});
    ASSERT_TRUE(second.open(false, error)) << error;
    EXPECT_EQ(second.sheets()[0].rows.at(4), (std::vector<std::string>{"", "kept"}));
}

// A file that is not a zip is left as it was unless open is asked to replace it. After replacement
// the file begins with the zip signature "PK".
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

// The workbook and its dumps hold the records: they are their owner's alone, as are the
// folders made for them, whatever the umask.
TEST_F(WorkbookFileTest, TheFilesAndFoldersMadeAreTheOwnersAlone) {
    // Umask 022 would normally give 0644 files and 0755 folders. The results are kept and the
    // umask is restored before any ASSERT, so a failure cannot leave it changed.
    const fs::path deep = folder / "Data/Line";
    const mode_t oldMask = ::umask(022);
    Workbook book(deep / "Book.xlsx", {"Sheet1"});
    const bool opened = book.open(false, error);
    book.setCell(book.sheets()[0], 1, 1, "record");
    const bool saved = book.save(error);
    ::umask(oldMask);
    ASSERT_TRUE(opened && saved) << error;
    for (const fs::path& made : {deep / "Book.xlsx", deep / "Book.xlsx.Sheet1.tsv"})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << made;
    for (const fs::path& made : {folder, folder / "Data", deep})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
}

// A link left where a file is written first never sends the write elsewhere.
TEST_F(WorkbookFileTest, ALinkAtATemporaryFilesPlaceIsNotWrittenThrough) {
    // A link to `victim` is placed at each temporary name used for the workbook and its dump, the
    // name and pid shown here. Opening must still write Book.xlsx and leave the victim's text
    // alone.
    const fs::path victim = folder / "victim";
    fs::create_directories(folder);
    std::ofstream(victim) << "mine";
    const std::string pid = std::to_string(::getpid());
    for (const char* name : {".Book.xlsx.tmp", ".Book.xlsx.Sheet1.tsv.tmp"})
        fs::create_symlink(victim, folder / (name + pid));
    Workbook book(path, {"Sheet1"});
    ASSERT_TRUE(book.open(false, error)) << error;
    EXPECT_EQ(fileText(victim), "mine");
    EXPECT_EQ(fileText(path).substr(0, 2), "PK");
}

}  // namespace
}  // namespace orvo::standin
