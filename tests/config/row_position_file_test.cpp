/*
 * Tests the file beside the workbook that holds the current row. Its name is built from
 * INP_EXCEL_PATH and INP_EXCEL_NAME, and each change of INP_CUR_ROW rewrites it. read() takes the
 * file's first line when it is a row of the range INP_MIN_ROW..INP_MAX_ROW. Otherwise it falls
 * back to the range's first row and reports on standard error. Whatever was read is written back,
 * so after each read the file holds exactly the row shown.
 */
#include "config/row_position_file.h"

#include <gtest/gtest.h>

#include "case_names.h"
#include "config_fixture.h"

namespace orvo::config {
namespace {

class RowPositionFileTest : public ::testing::Test, protected testing::ConfigParts {
  protected:
    // Creates the two folders that the name cases write into. E:\Missing is left absent for the
    // failing write.
    RowPositionFileTest() {
        testing::keepCleanedCopies(form);
        fake.files.addFolder("C:\\Glimmerstation.CFG");
        fake.files.addFolder("D:\\Data");
    }
};

struct NameCase {
    std::string folder, workbook, file;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << "\"" << c.folder << "\" \"" << c.workbook << "\"";
}

class RowFileNameTest : public RowPositionFileTest,
                        public ::testing::WithParamInterface<NameCase> {};

// Setting the row writes "17\r\n" at once to the computed name.
TEST_P(RowFileNameTest, RowIsWrittenToTheFileOfTheWorkbook) {
    const NameCase& c = GetParam();
    form.INP_EXCEL_PATH.setText(c.folder);
    form.INP_EXCEL_NAME.setText(c.workbook);
    EXPECT_EQ(rows.fileName(), c.file);
    form.INP_CUR_ROW.setText("17");
    EXPECT_EQ(fake.files.content(c.file), "17\r\n");
}

// Worked names: a trailing separator is optional, "/" becomes "\", outer blanks and the brackets
// are dropped, and Book1.xls gives Book1.POS. "abc" and "[abc]" fall back to
// C:\PalisadeHostDDE.POS, and an empty folder gives a bare relative name.
INSTANTIATE_TEST_SUITE_P(
    Names, RowFileNameTest,
    ::testing::Values(NameCase{"C:\\Glimmerstation.CFG\\", "PalisadeHost.xls",
                               "C:\\Glimmerstation.CFG\\PalisadeHost.POS"},
                      NameCase{"D:\\Data", "Book1.xls", "D:\\Data\\Book1.POS"},
                      NameCase{"D:/Data/", "Book1.xls", "D:\\Data\\Book1.POS"},
                      NameCase{" D:\\Data ", " Book1.xls ", "D:\\Data\\Book1.POS"},
                      NameCase{"D:\\Data", "[Book1.xls]", "D:\\Data\\Book1.POS"},
                      NameCase{"D:\\Data", "Data.xlsx", "D:\\Data\\Data..POS"},
                      NameCase{"D:\\Data", ".xls", "D:\\Data\\.POS"},
                      NameCase{"D:\\Data", "abc", "C:\\PalisadeHostDDE.POS"},
                      NameCase{"D:\\Data", "[abc]", "C:\\PalisadeHostDDE.POS"},
                      NameCase{"", "Book1.xls", "Book1.POS"}),
    test::namedByPrinting());

TEST_F(RowPositionFileTest, EveryChangeRewritesTheFile) {
    const std::string file = "C:\\Glimmerstation.CFG\\PalisadeHost.POS";
    // "", "2" and "12" each rewrite the file: three writes, each replacing the file without
    // removing it first.
    form.INP_CUR_ROW.setText("1");  // the value it holds: no change, no write
    form.INP_CUR_ROW.setText("");
    form.INP_CUR_ROW.setText("2");
    form.INP_CUR_ROW.setText("12");
    EXPECT_EQ(fake.files.content(file), "12\r\n");
    EXPECT_EQ(writesOf(file), 3u);
    EXPECT_TRUE(fake.callsStartingWith("files.remove").empty());
}

TEST_F(RowPositionFileTest, WriteWithoutTheFolderFailsQuietly) {
    // The folder does not exist, so the write fails. No file appears and the field keeps "8".
    form.INP_EXCEL_PATH.setText("E:\\Missing\\");
    form.INP_CUR_ROW.setText("8");
    EXPECT_FALSE(fake.files.fileExists("E:\\Missing\\PalisadeHost.POS"));
    EXPECT_EQ(form.INP_CUR_ROW.text(), "8");
}

TEST_F(RowPositionFileTest, ReadTakesTheFirstLine) {
    struct Case {
        std::optional<std::string> content;  // nullopt: no file
        std::string row;
    };
    // A missing final CRLF is accepted. An empty file or no file gives "1", the first row of the
    // default range 1..65536, and none of these cases reports anything.
    const Case cases[] = {
        {"120\r\n7\r\n", "120"}, {"33", "33"}, {"65536\r\n", "65536"}, {"", "1"},
        {std::nullopt, "1"},
    };
    const std::string file = "C:\\Glimmerstation.CFG\\PalisadeHost.POS";
    for (const auto& [content, row] : cases) {
        form.INP_CUR_ROW.setText("9");
        fake.files.removeFile(file);
        if (content) fake.files.addFile(file, *content);
        rows.read();
        EXPECT_EQ(form.INP_CUR_ROW.text(), row) << content.value_or("(no file)");
        EXPECT_EQ(fake.files.content(file), row + "\r\n") << "the read value is written back";
    }
    EXPECT_TRUE(fake.process.reported.empty());
}

// The file lies beside the workbook, where others may write: what it holds is data. A first
// line that is no row of the range never becomes the row, where the sheet would refuse the
// record or take it outside the range; the range's first row is used, and standard error
// says so.
TEST_F(RowPositionFileTest, AFirstLineThatIsNoRowOfTheRangeGivesTheRangesFirstRow) {
    struct Case {
        std::string first, last;  // the range's fields
        std::string content;
        std::string row;
    };
    // Only plain digits within the range are taken: a leading blank, "+", "12abc", "2.5", 0 and
    // 65537 all fall back. For the range's first field, the leading number is used ("10abc" gives
    // 10), 0 gives 1, and an inverted range 30..20 still falls back to 30.
    const Case cases[] = {
        {"1", "65536", "Rvictim-targetC1:R1C9\r\n", "1"},
        {"1", "65536", "\r\n5\r\n", "1"},
        {"1", "65536", "12abc\r\n", "1"},
        {"1", "65536", " 12\r\n", "1"},
        {"1", "65536", "+12\r\n", "1"},
        {"1", "65536", "0\r\n", "1"},
        {"1", "65536", "65537\r\n", "1"},
        {"1", "65536", "999999\r\n", "1"},
        {"1", "65536", "2.5\r\n", "1"},
        {"10", "20", "5\r\n", "10"},
        {"10", "20", "21\r\n", "10"},
        {"10", "20", "x\r\n", "10"},
        {"10abc", "20", "x\r\n", "10"},
        {"0", "20", "x\r\n", "1"},
        {"30", "20", "25\r\n", "30"},
        {"1", "20", "\x1B]0;title\x07\r\n", "1"},
    };
    const std::string file = "C:\\Glimmerstation.CFG\\PalisadeHost.POS";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + ".." + c.last + " \"" + c.content + "\"");
        form.INP_MIN_ROW.setText(c.first);
        form.INP_MAX_ROW.setText(c.last);
        form.INP_CUR_ROW.setText("9");
        fake.process.reported.clear();
        fake.files.addFile(file, c.content);
        rows.read();
        EXPECT_EQ(form.INP_CUR_ROW.text(), c.row);
        EXPECT_EQ(fake.files.content(file), c.row + "\r\n");
        // Exactly one report per bad file. It names the file but never echoes the file's control
        // bytes.
        ASSERT_EQ(fake.process.reported.size(), 1u);
        EXPECT_NE(fake.process.reported[0].find(file), std::string::npos) << "names the file";
        EXPECT_EQ(fake.process.reported[0].find('\x1B'), std::string::npos)
            << "what the file holds is not repeated";
    }
    // Rows of the range are taken as the file holds them.
    for (const std::string row : {"10", "15", "20", "010"}) {
        form.INP_MIN_ROW.setText("10");
        form.INP_MAX_ROW.setText("20");
        fake.process.reported.clear();
        fake.files.addFile(file, row + "\r\n");
        rows.read();
        EXPECT_EQ(form.INP_CUR_ROW.text(), row);
        EXPECT_TRUE(fake.process.reported.empty()) << row;
    }
}

}  // namespace
}  // namespace orvo::config
