/*
 * Converts between Windows-1252 bytes and UTF-8. A byte maps to its code point through
 * codePointOf, where only 0x80 to 0x9F need the table; windows1252Of goes the other way by
 * searching that same table. UTF-8 input is decoded one sequence at a time by nextUtf8. An invalid
 * byte is replaced and skipped on its own, so decoding picks up again at the very next byte.
 */
#include "core/windows1252.h"

#include <array>

namespace orvo {
namespace {

// Code points of the bytes 0x80 to 0x9F; the other bytes are their own code points.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// No four-byte case is needed: this is only called with codePointOf results, and the table holds
// no value of 0x10000 or more.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `text[at]` and its length; length 0 when the
// bytes there are no valid UTF-8 (a lone byte, a cut or overlong sequence, a surrogate).
std::pair<char32_t, std::size_t> nextUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte sets the length. Bytes 0x80 to 0xC1 are continuation bytes or leads of
    // overlong two-byte forms, and leads from 0xF5 up would pass 0x10FFFF, so both give 0.
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    // The lead keeps its low 7-length bits: a three-byte lead 0xE2 is masked with 0x7F >> 3 =
    // 0x0F, which gives 0x2.
    char32_t codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest, indexed by length, rejects overlong forms: E0 80 80 decodes to 0, which is below
    // 0x800.
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {0, 0};
    return {codePoint, length};
}

}  // namespace

char32_t codePointOf(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 to 0x9F index the table from 0; every other byte is its own code point.
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

std::optional<char> windows1252Of(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // The table is searched linearly and its index gives the byte: a match at index 3 gives 0x83.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

std::string windows1252FromUtf8(std::string_view utf8, char unrepresentable) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto [codePoint, length] = nextUtf8(utf8, at);
        // A valid code point that Windows-1252 lacks costs one replacement for its whole sequence,
        // while an invalid byte costs one for itself: "A\xFFB" becomes A, the replacement, B.
        out += length == 0 ? unrepresentable : windows1252Of(codePoint).value_or(unrepresentable);
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::string utf8FromWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) appendUtf8(out, codePointOf(c));
    return out;
}

}  // namespace orvo
