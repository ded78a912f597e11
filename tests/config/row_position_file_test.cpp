#include "config/row_position_file.h"

#include <gtest/gtest.h>

#include "case_names.h"
#include "config_fixture.h"

namespace orvo::config {
namespace {

class RowPositionFileTest : public ::testing::Test, protected testing::ConfigParts {
  protected:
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

TEST_P(RowFileNameTest, RowIsWrittenToTheFileOfTheWorkbook) {
    const NameCase& c = GetParam();
    form.INP_EXCEL_PATH.setText(c.folder);
    form.INP_EXCEL_NAME.setText(c.workbook);
    EXPECT_EQ(rows.fileName(), c.file);
    form.INP_CUR_ROW.setText("17");
    EXPECT_EQ(fake.files.content(c.file), "17\r\n");
}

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
    form.INP_CUR_ROW.setText("1");  // the value it holds: no change, no write
    form.INP_CUR_ROW.setText("");
    form.INP_CUR_ROW.setText("2");
    form.INP_CUR_ROW.setText("12");
    EXPECT_EQ(fake.files.content(file), "12\r\n");
    EXPECT_EQ(writesOf(file), 3u);
    EXPECT_TRUE(fake.callsStartingWith("files.remove").empty());
}

TEST_F(RowPositionFileTest, WriteWithoutTheFolderFailsQuietly) {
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
    const Case cases[] = {
        {"120\r\n7\r\n", "120"}, {"33", "33"}, {"\r\n5\r\n", ""}, {"", "1"}, {std::nullopt, "1"},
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
}

}  // namespace
}  // namespace orvo::config
