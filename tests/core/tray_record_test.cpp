#include <gtest/gtest.h>

#include "platform/shell.h"

namespace orvo::platform {
namespace {

TEST(TrayRecordTest, LaysOutEightyEightBytes) {
    TrayRecord record;
    record.hWnd = 0x00010203;
    record.hIcon = 0x0A0B0C0D;
    record.setTip("Tip");
    const auto bytes = record.bytes();
    const std::uint8_t head[] = {88, 0, 0, 0, 3, 2, 1, 0, 1,    0,    0,    0,
                                 7,  0, 0, 0, 0, 2, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A};
    for (std::size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(bytes[i], head[i]) << "byte " << i;
    EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 28), std::string("Tip\0", 4));
    for (std::size_t i = 28; i < 88; ++i) EXPECT_EQ(bytes[i], ' ') << "byte " << i;
}

TEST(TrayRecordTest, TipIsCutToSixtyThreeCharacters) {
    TrayRecord record;
    record.setTip(std::string(70, 'x'));
    EXPECT_EQ(record.tip(), std::string(63, 'x'));
    EXPECT_EQ(record.szTip[63], '\0');
}

}  // namespace
}  // namespace orvo::platform
