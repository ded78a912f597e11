/*
 * Parses, rounds, formats and cleans the program's 8-bit text, keeping no state between calls.
 * valueOf scans the number at the start of a text by hand to find where it ends, then hands only
 * that span to std::from_chars, so the result never depends on the C locale; wholeValueOf passes
 * that value on to roundHalfEven. Case folding comes in two strengths: upperAnsi, used by toUpper,
 * also folds the accented letters, while equalsNoCase compares with upperAscii alone. The
 * remaining helpers build a new string in one pass over the input.
 */
#include "core/text.h"

#include <charconv>
#include <cmath>

namespace orvo {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper case in the ANSI code page (Windows-1252): ASCII letters, the accented Latin-1
// letters, and the four lower-case letters that 1252 keeps in 0x80 to 0x9F or at 0xFF.
char upperAnsi(char c) {
    // The lower-case letters 0xE0 to 0xFE sit exactly 0x20 above their capitals, so 0xE9 becomes
    // 0xC9; 0xF7 has no capital and passes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
    switch (u) {
        case 0x9A:  // s caron
        case 0x9C:  // oe
        case 0x9E:  // z caron
            // These three sit 0x10 above their capitals: 0x9A becomes 0x8A.
            return static_cast<char>(u - 0x10);
        case 0xFF:  // y diaeresis
            return static_cast<char>(0x9F);
        default:
            return upperAscii(c);
    }
}

}  // namespace

double valueOf(std::string_view text) {
    // Only blanks are skipped here; a tab before the number gives 0.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow it ("1e" is the number 1).
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead and i moves only once a digit is found, so in "2e-" neither the 'e' nor
        // the '-' reaches from_chars, and the result is 2.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    // from_chars takes no leading "+" and, unlike strtod, ignores the C locale.
    std::size_t from = start;
    if (text[from] == '+') ++from;
    double value = 0.0;
    // Only the scanned span is parsed, so whatever follows it is ignored: " 12.5 V" gives 12.5.
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + i, value);
    (void)end;
    // On a range error from_chars leaves value untouched, so the result is chosen here. A '-'
    // after the exponent means too small: "1e-400" gives 0. Otherwise the leading sign decides:
    // "-1e400" gives -1e308.
    if (error == std::errc::result_out_of_range) {
        const std::string_view number = text.substr(from, i - from);
        const auto exponent = number.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos &&
                          number.find('-', exponent) != std::string_view::npos;
        if (tiny) return 0.0;
        return number.front() == '-' ? -1e308 : 1e308;
    }
    return value;
}

std::int64_t roundHalfEven(double value) {
    // 9.2e18 is below 2^63 (about 9.223e18), so the clamped values and every value between them
    // cast to int64 without overflow.
    constexpr double limit = 9.2e18;  // inside the 64-bit range, with room for rounding
    if (std::isnan(value)) return 0;
    if (value >= limit) return static_cast<std::int64_t>(limit);
    if (value <= -limit) return -static_cast<std::int64_t>(limit);
    const double down = std::floor(value);
    const double fraction = value - down;
    double whole = down;
    // A half rounds up only from an odd floor: 2.5 has floor 2 and stays 2; 3.5 has floor 3 and
    // becomes 4; -2.5 has floor -3, whose fmod is -1, so it becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0.0)) whole = down + 1.0;
    return static_cast<std::int64_t>(whole);
}

std::int64_t wholeValueOf(std::string_view text) {
    return roundHalfEven(valueOf(text));
}

std::string decimalText(double value) {
    // Whole values below 1e15 print as plain integers, so 3.0 gives "3". Fractions and larger
    // values go through to_chars with 15 significant digits, which may use exponent form, such as
    // "1e+20".
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

std::string trimSpaces(std::string_view text) {
    // Empty or all-blank text gives an empty string; otherwise last is sure to exist, because
    // first does.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAnsi(c);
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without moving forward, so the text comes
    // back unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search goes on after the replaced span, so inserted text is never searched again:
    // replacing "a" by "aa" in "aa" gives "aaaa".
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string escapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
            // The high and low nibbles pick the two hex digits: byte 0x1B becomes \x1B, and byte
            // 0x85 becomes \x85.
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string removeChar(std::string_view text, char c) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch != c) out.push_back(ch);
    }
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Texts of different length are never equal; only ASCII letters fold here, so accented letters
    // must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

}  // namespace orvo
