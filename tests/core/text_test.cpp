/*
 * Tests the text helpers used by the settings code. valueOf reads a leading number and
 * roundHalfEven rounds halves to even. decimalText prints numbers without needless digits, and
 * trimSpaces removes blanks only. toUpper works on Windows-1252 bytes, and escapeControls makes
 * control bytes printable. The rest covers replacing, removing and case-free comparing.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include "case_names.h"

namespace orvo {
namespace {

struct ValueCase {
    const char* text;
    double value;
};

class ValueOfTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueOfTest, ReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(valueOf(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Only spaces are skipped, so "\t5" reads 0. "1e" stops before the bare exponent and gives 1.
// Overflow gives 1e308 rather than infinity, and underflow gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValueOfTest,
    ::testing::Values(ValueCase{"12", 12}, ValueCase{"  12", 12}, ValueCase{"12abc", 12},
                      ValueCase{"2.5", 2.5}, ValueCase{".5", 0.5}, ValueCase{"-3x", -3},
                      ValueCase{"+7", 7}, ValueCase{"abc", 0}, ValueCase{"", 0}, ValueCase{"-", 0},
                      ValueCase{".", 0}, ValueCase{"1e3", 1000}, ValueCase{"1e", 1},
                      ValueCase{"1.5E-1x", 0.15}, ValueCase{"\t5", 0}, ValueCase{"1e999", 1e308},
                      ValueCase{"1e-999", 0}, ValueCase{"007", 7}),
    test::namedBy([](const ValueCase& c) { return c.text; }));

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
    // Negative halves also go to the even neighbour: -0.5 gives 0 and -1.5 gives -2.
    const std::pair<double, std::int64_t> cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},
                                                     {3.5, 4},    {-0.5, 0},   {-1.5, -2},
                                                     {2.4999, 2}, {2.5001, 3}, {7, 7}};
    for (const auto& [value, whole] : cases) EXPECT_EQ(roundHalfEven(value), whole) << value;
}

TEST(RoundHalfEvenTest, ClampsHugeValues) {
    // Values beyond the 64-bit range are clamped near its ends instead of overflowing.
    EXPECT_GT(roundHalfEven(1e300), 9'000'000'000'000'000'000LL);
    EXPECT_LT(roundHalfEven(-1e300), -9'000'000'000'000'000'000LL);
}

TEST(DecimalTextTest, WholeNumbersHaveNoFraction) {
    EXPECT_EQ(decimalText(21), "21");
    EXPECT_EQ(decimalText(-4), "-4");
    EXPECT_EQ(decimalText(3.5), "3.5");
    // 0.1 + 0.2 prints "0.3", so the text is not the double's full-precision form.
    EXPECT_EQ(decimalText(0.1 + 0.2), "0.3");
}

TEST(TrimSpacesTest, RemovesSpacesOnly) {
    EXPECT_EQ(trimSpaces("  a b  "), "a b");
    // A tab is not a blank and stays in place.
    EXPECT_EQ(trimSpaces("\ta "), "\ta");
    EXPECT_EQ(trimSpaces("   "), "");
}

TEST(TextHelpersTest, UpperCaseCoversAnsiLetters) {
    EXPECT_EQ(toUpper("abc.xyz"), "ABC.XYZ");
    EXPECT_EQ(toUpper("\xE9t\xE9"), "\xC9T\xC9");
    EXPECT_EQ(toUpper("\xF7"), "\xF7");
    // Windows-1252 letters outside Latin-1's pairs: s caron, oe, z caron, y diaeresis.
    EXPECT_EQ(toUpper("\x9A\x9C\x9E\xFF"), "\x8A\x8C\x8E\x9F");
    // Letters with no single upper-case letter, and the upper-case ones, stay.
    EXPECT_EQ(toUpper("\xDF\xB5\x8A\x8C\x8E\x9F"), "\xDF\xB5\x8A\x8C\x8E\x9F");
}

TEST(EscapeControlsTest, EveryControlByteBecomesAnEscape) {
    using namespace std::string_literals;
    // Bytes 0x00 to 0x1F, 0x7F and 0x80 to 0x9F become \t, \r, \n or \xHH escapes. Printable ASCII
    // and bytes from 0xA0 up pass unchanged, so printed text from a file cannot start a new line
    // or a terminal sequence.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, [OPEN(\"x\")] \\ 100%", "plain text, [OPEN(\"x\")] \\ 100%"},
        {"a\tb\r\nforged line", "a\\tb\\r\\nforged line"},
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
        {"\0\x01\x1F"s, "\\x00\\x01\\x1F"},
        {"del\x7F", "del\\x7F"},
        {"\x80\x9B"
         "2J\x9F",
         "\\x80\\x9B"
         "2J\\x9F"},
        {"\xA0\xE9\xFF ~", "\xA0\xE9\xFF ~"},
    };
    for (const auto& [text, printed] : cases) {
        EXPECT_EQ(escapeControls(text), printed) << testing::PrintToString(text);
    }
}

TEST(TextHelpersTest, ReplaceAndRemove) {
    EXPECT_EQ(replaceAll("C:/a//b", "/", "\\"), "C:\\a\\\\b");
    // Matches are found left to right without overlap: "aaa" with "aa" gives "ba".
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(removeChar("[Log.xls]", '['), "Log.xls]");
    EXPECT_TRUE(equalsNoCase("Sheet1", "SHEET1"));
    EXPECT_FALSE(equalsNoCase("Sheet1", "Sheet2"));
}

}  // namespace
}  // namespace orvo
