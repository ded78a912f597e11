/*
 * Checks the parsing helpers of the spreadsheet DDE layer, each on a table of accepted and refused
 * inputs. They cover cell ranges in each language's row and column letters, plain decimal numbers,
 * dates and times in the form the plug-in writes them, workbook topics and RUN commands. They also
 * cover how pasted text is split into the cells of a range.
 */
#include "spreadsheet_dde.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <tuple>

namespace orvo::spreadsheet_dde {
namespace {

using ::testing::ElementsAre;

// Letters per language are R/C, L/C, R/K and Z/S, in either case. Reversed corners are put in
// order (R5C3:R2C1 covers rows 2 to 5 and columns 1 to 3), and one cell gives equal corners. Rows
// run from 1 to 1048576 and columns from 1 to 16384. A trailing colon or space is refused.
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
        // `notationOf` is dereferenced unchecked, so each language in the table must be one it
        // knows.
        const std::optional<CellRange> range = rangeOf(c.item, *notationOf(c.language));
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.language << " " << c.item;
        if (range) {
            EXPECT_EQ(
                std::tie(range->firstRow, range->firstColumn, range->lastRow, range->lastColumn),
                std::tie(c.range->firstRow, c.range->firstColumn, c.range->lastRow,
                         c.range->lastColumn))
                << c.item;
        }
    }
    // An unknown language gives no notation.
    EXPECT_FALSE(notationOf("Other"));
}

// Spaces may pad a number but a tab may not. Signs, leading zeros, a leading dot and exponents
// pass. Infinity, NaN, hex, overflow (1e999), dates, times and a lone sign are refused.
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
        // `value` is compared only when the text was accepted.
        double value = 0;
        ASSERT_EQ(numberIn(text, value), expected.has_value()) << '"' << text << '"';
        if (expected) {
            EXPECT_DOUBLE_EQ(value, *expected) << text;
        }
    }
}

// The plug-in writes the date as the locale's %x and the time as %H:%M:%S; in the C
// locale the date is MM/DD/YY.
TEST(MomentTest, TakesTheDateAndTimeThePlugInWritesAndNothingElse) {
    // The locale name is copied because setlocale's returned string can be overwritten by the next
    // call; it is restored at the end.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(dateFormatCode(), "MM/DD/YY");
    using Kind = Moment::Kind;
    // Dates are day serials with 2000-01-01 as 36526, and times are fractions of a day, so
    // 09:05:30 is 32730/86400. Only exact two-digit fields pass. "9:05:30", "1/2/26", four-digit
    // years, month 13, 24:00:00 and trailing spaces are refused.
    const struct {
        const char* text;
        std::optional<Kind> kind;
        double value;
    } cases[] = {
        {"12/13/26", Kind::Date, 46369},  // 2026-12-13
        {"01/01/00", Kind::Date, 36526},  // 2000-01-01
        {"03/01/24", Kind::Date, 45352},  // after a 29 February
        {"09:05:30", Kind::Time, (9 * 3600 + 5 * 60 + 30) / 86400.0},
        {"00:00:00", Kind::Time, 0},
        {"23:59:59", Kind::Time, 86399 / 86400.0},
        {"24:00:00", std::nullopt, 0},
        {"9:05:30", std::nullopt, 0},  // written back as 09:05:30
        {"1/2/26", std::nullopt, 0},   // written back as 01/02/26
        {"12/13/2026", std::nullopt, 0},
        {"13/12/26", std::nullopt, 0},
        {"12/13/26 ", std::nullopt, 0},
        {"12.5", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"lot A-17", std::nullopt, 0},
    };
    for (const auto& [text, kind, value] : cases) {
        const auto moment = momentIn(text);
        ASSERT_EQ(moment.has_value(), kind.has_value()) << '"' << text << '"';
        // Rejected text has nothing more to compare.
        if (!moment) continue;
        EXPECT_EQ(moment->kind, *kind) << text;
        EXPECT_DOUBLE_EQ(moment->value, value) << text;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// The name comes from the last bracketed part, so earlier brackets stay in the folder
// ("C:\[old]\"). The sheet may be empty, but both brackets are required.
TEST(WorkbookTopicTest, SplitsFolderNameAndSheet) {
    struct Case {
        const char* topic;
        std::optional<std::tuple<std::string, std::string, std::string>> parts;
    };
    const Case cases[] = {
        {"[Book.ods]Sheet1", std::tuple{"", "Book.ods", "Sheet1"}},
        {"C:\\Data\\[Book.ods]Feuil1", std::tuple{"C:\\Data\\", "Book.ods", "Feuil1"}},
        {"C:\\[old]\\[Book.ods]S", std::tuple{"C:\\[old]\\", "Book.ods", "S"}},
        {"[Book.ods]", std::tuple{"", "Book.ods", ""}},
        {"Book.ods]Sheet1", std::nullopt},
        {"[Book.odsSheet1", std::nullopt},
        {"System", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<WorkbookTopic> topic = workbookTopicOf(c.topic);
        ASSERT_EQ(topic.has_value(), c.parts.has_value()) << c.topic;
        if (topic) {
            EXPECT_EQ(std::tie(topic->folder, topic->name, topic->sheet), *c.parts);
        }
    }
    // The System topic matches in any case, and a workbook whose sheet is named System is not it.
    EXPECT_TRUE(isSystemTopic("SYSTEM"));
    EXPECT_FALSE(isSystemTopic("[System]System"));
}

// RUN matches in any case and needs a non-empty quoted name, which may hold spaces, and the
// closing bracket. Any other command gives no name.
TEST(MacroCommandTest, TakesTheNameOfTheRunCommandOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"[RUN(\"Macro1\")]", "Macro1"},    {"[run(\"Count Rows\")]", "Count Rows"},
        {"[RUN(\"\")]", std::nullopt},      {"[RUN(Macro1)]", std::nullopt},
        {"[RUN(\"Macro1\")", std::nullopt}, {"[SAVE()]", std::nullopt},
    };
    for (const auto& [command, name] : cases) EXPECT_EQ(macroOf(command), name) << command;
}

// Cells past the range's width are dropped ("d" here) and missing cells are not padded. Empty
// cells between tabs are kept, and empty text gives one row holding one empty cell.
TEST(PastedRowsTest, TabsSeparateCellsAndLineBreaksRowsWithinTheRange) {
    const CellRange row{5, 1, 5, 3};
    EXPECT_THAT(pastedRows("12.5\t04/03/26\t09:05:30", row),
                ElementsAre(ElementsAre("12.5", "04/03/26", "09:05:30")));
    EXPECT_THAT(pastedRows("a\tb\tc\td", row), ElementsAre(ElementsAre("a", "b", "c")));
    EXPECT_THAT(pastedRows("a", row), ElementsAre(ElementsAre("a")));
    EXPECT_THAT(pastedRows("a\t\tc", row), ElementsAre(ElementsAre("a", "", "c")));
    EXPECT_THAT(pastedRows("", row), ElementsAre(ElementsAre("")));

    // CRLF and LF both end a row, and a final line break adds no empty row. Rows past the range's
    // height are dropped ("c" in the second paste).
    const CellRange block{1, 1, 2, 2};
    EXPECT_THAT(pastedRows("a\tb\r\nc\n", block),
                ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
    EXPECT_THAT(pastedRows("a\nb\nc", block), ElementsAre(ElementsAre("a"), ElementsAre("b")));
}

}  // namespace
}  // namespace orvo::spreadsheet_dde
