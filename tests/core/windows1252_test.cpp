#include "core/windows1252.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo {
namespace {

// Each byte, its code point and its UTF-8 spelling.
struct Character {
    char byte;
    char32_t codePoint;
    const char* utf8;
};

TEST(Windows1252Test, EveryByteHasOneCodePointAndBack) {
    const Character characters[] = {
        {'A', U'A', "A"},
        {'\x00', 0x0000, ""},              // compared below as one NUL byte
        {'\x80', 0x20AC, "\xE2\x82\xAC"},  // euro sign
        {'\x8A', 0x0160, "\xC5\xA0"},      // S caron
        {'\x8C', 0x0152, "\xC5\x92"},      // OE
        {'\x9A', 0x0161, "\xC5\xA1"},      // s caron
        {'\x9C', 0x0153, "\xC5\x93"},      // oe
        {'\x9E', 0x017E, "\xC5\xBE"},      // z caron
        {'\x9F', 0x0178, "\xC5\xB8"},      // Y diaeresis
        {'\x81', 0x0081, "\xC2\x81"},      // undefined in 1252: the C1 control
        {'\xA0', 0x00A0, "\xC2\xA0"},
        {'\xE9', 0x00E9, "\xC3\xA9"},  // e acute
        {'\xFF', 0x00FF, "\xC3\xBF"},  // y diaeresis
    };
    for (const auto& [byte, codePoint, utf8] : characters) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        EXPECT_EQ(codePointOf(byte), codePoint);
        EXPECT_EQ(windows1252Of(codePoint), byte);
        const std::string spelled = byte == '\0' ? std::string(1, '\0') : utf8;
        EXPECT_EQ(utf8FromWindows1252(std::string(1, byte)), spelled);
        EXPECT_EQ(windows1252FromUtf8(spelled, '?'), std::string(1, byte));
    }
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(windows1252Of(codePointOf(static_cast<char>(byte))), static_cast<char>(byte))
            << byte;
    }
}

TEST(Windows1252Test, WhatItCannotHoldBecomesTheGivenCharacter) {
    const struct {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"Ligne\xC3\xA9", "Ligne\xE9"},                // e acute
        {"\xD0\x9B\xD0\xB8\xD0\xBD", "\x1A\x1A\x1A"},  // Cyrillic
        {"a\xE2\x82\xAC"
         "b",
         "a\x80"
         "b"},                             // euro sign
        {"\xC2\x80", "\x1A"},              // U+0080 is not 1252's 0x80
        {"\xF0\x9F\x98\x80!", "\x1A!"},    // beyond the BMP
        {"\xC3", "\x1A"},                  // cut short
        {"\xE9t\xE9", "\x1At\x1A"},        // Latin-1 bytes, not UTF-8
        {"\xC0\xAF", "\x1A\x1A"},          // overlong "/"
        {"\xED\xA0\x80", "\x1A\x1A\x1A"},  // a surrogate
    };
    for (const auto& [utf8, expected] : cases)
        EXPECT_EQ(windows1252FromUtf8(utf8, '\x1A'), expected) << utf8;
}

}  // namespace
}  // namespace orvo
