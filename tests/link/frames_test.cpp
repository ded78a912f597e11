/*
 * Pins down the frame format. The check value is the sum of the text's byte codes, read as
 * unsigned, written in uppercase hex, cut to its first four digits and padded to four on the left;
 * there is no value once the sum passes the signed 32-bit range. A record passes when its last
 * four characters are the check value of the rest. A command frame is the ten-code prefix followed
 * by the command, and a record frame is the text, its check value and the terminator.
 */
#include "link/frames.h"

#include <gtest/gtest.h>

namespace orvo::link {
namespace {

struct CheckCase {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
};

class CheckValueTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckValueTest, FirstFourHexDigitsOfTheCodeSum) {
    EXPECT_EQ(CHECK_VALUE(GetParam().text), GetParam().expected);
}

// 8,421,504 characters of code 255 are the most the signed 32-bit sum holds.
constexpr std::size_t kMostFull = 8'421'504;

// Worked sums: "abc" is 97+98+99=294=0x126, so "0126"; 1008 'A's give 65520=0xFFF0; 1009 give
// 65585=0x10031, cut to "1003"; 8,421,504×255=0x7FFFFF80 gives "7FFF", and one more 255 passes
// 2^31−1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckValueTest,
    testing::Values(CheckCase{"abc", "abc", "0126"}, CheckCase{"CrLfCount", "12.5\r\n", "00DD"},
                    CheckCase{"PaddedOnTheLeft", "x", "0078"},
                    CheckCase{"FourDigits", std::string(1008, 'A'), "FFF0"},
                    CheckCase{"FiveDigitsKeepTheFirstFour", std::string(1009, 'A'), "1003"},
                    CheckCase{"Empty", "", "0000"},
                    CheckCase{"HighCodesAreUnsigned", "\xFF", "00FF"},
                    CheckCase{"LargestSum", std::string(kMostFull, '\xFF'), "7FFF"},
                    CheckCase{"SumOverflows", std::string(kMostFull + 1, '\xFF'), std::nullopt}),
    [](const auto& c) { return std::string(c.param.name); });

struct RecordCase {
    const char* name;
    std::string record;
    bool passes;
};

class RecordCheckTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordCheckTest, LastFourCharactersAreTheCheckValueOfTheRest) {
    EXPECT_EQ(recordPassesCheck(GetParam().record), GetParam().passes);
}

// "12.5\r\n00C6" fails because 0xC6=198 is the sum without CR and LF, and lowercase digits never
// match; a record needs at least one character before its four digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCheckTest,
    testing::Values(RecordCase{"Good", "abc0126", true}, RecordCase{"Shortest", "x0078", true},
                    RecordCase{"WithCrLf", "12.5\r\n00DD", true},
                    RecordCase{"LowerCaseDigits", "12.5\r\n00dd", false},
                    RecordCase{"CheckedWithoutCrLf", "12.5\r\n00C6", false},
                    RecordCase{"OnlyACheckValue", "0000", false},
                    RecordCase{"OneCharacter", "1", false},
                    RecordCase{"WrongDigits", "abc0127", false},
                    RecordCase{"SumOverflows", std::string(kMostFull + 1, '\xFF') + "0000", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(FramesTest, CommandPrefixIsTheTenCodes) {
    const std::vector<int> codes{221, 254, 'O', 'R', 'V', 'O', 'P', 1, 254, 222};
    ASSERT_EQ(COMMAND_PREFIX.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(COMMAND_PREFIX[i]), codes[i]) << "position " << i + 1;
    }
}

TEST(FramesTest, CommandFrameIsThePrefixAndTheCommand) {
    const std::string frame = commandFrame("ABC");
    // 13 is the ten prefix codes plus the three of "ABC".
    EXPECT_EQ(frame.size(), 13u);
    EXPECT_EQ(frame, std::string(COMMAND_PREFIX) + "ABC");
}

TEST(FramesTest, RecordFrameIsTextCheckValueAndTerminator) {
    EXPECT_EQ(recordFrame("abc"), "abc0126{PAQ_PalisadeHost}");
    EXPECT_EQ(recordFrame("12.5\r\n"), "12.5\r\n00DD{PAQ_PalisadeHost}");
}

}  // namespace
}  // namespace orvo::link
