#include <gtest/gtest.h>

#include "platform/shell.h"

namespace orvo::platform {
namespace {

// The shell's record of the second version: the six 32-bit fields, the 128-byte tip, then
// the balloon fields (state, mask, 256-byte text, time-out, 64-byte title, flags), zero.
TEST(TrayRecordTest, LaysOutTheSecondVersionsFourHundredEightyEightBytes) {
    TrayRecord record;
    record.hWnd = 0x00010203;
    record.hIcon = 0x0A0B0C0D;
    record.setTip("Tip\nline");
    std::array<std::uint8_t, 488> expected{};
    const std::uint8_t head[] = {0xE8, 1, 0, 0, 3, 2, 1, 0, 1,    0,    0,    0,
                                 7,    0, 0, 0, 0, 2, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const std::string tip("Tip\nline\0", 9);
    std::copy(tip.begin(), tip.end(), expected.begin() + 24);
    std::fill(expected.begin() + 24 + 9, expected.begin() + 24 + 128, ' ');
    EXPECT_EQ(record.bytes(), expected);
}

TEST(TrayRecordTest, TipIsCutToOneHundredTwentySevenCharacters) {
    TrayRecord record;
    record.setTip(std::string(130, 'x'));
    EXPECT_EQ(record.tip(), std::string(127, 'x'));
    EXPECT_EQ(record.szTip[127], '\0');
}

}  // namespace
}  // namespace orvo::platform
