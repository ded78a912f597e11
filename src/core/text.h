#pragma once
// Text rules shared by every part of the program. Text is 8-bit: one byte is one
// character, in the system's ANSI code page.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo {

// The number a text starts with: leading spaces skipped, an optional sign, digits with
// an optional decimal point and exponent; 0 when the text starts with no number.
double valueOf(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour
// (1.5 -> 2, 2.5 -> 2, 0.5 -> 0). Values beyond the 64-bit range are clamped.
std::int64_t roundHalfEven(double value);

// valueOf() brought to a whole number by roundHalfEven().
std::int64_t wholeValueOf(std::string_view text);

// The decimal text of a number: plain digits for a whole number, otherwise up to 15
// significant digits with "." as the decimal separator; no blanks.
std::string decimalText(double value);

// Removes leading and trailing space characters only; tabs and other blanks stay.
std::string trimSpaces(std::string_view text);

std::string toUpper(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right, in one pass.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// Every occurrence of the byte `c` removed.
std::string removeChar(std::string_view text, char c);

// The text as a tool may print it on a terminal: every control byte (C0, DEL and the
// C1 range 0x80 to 0x9F, which some terminals obey as well) written as an escape, tab,
// CR and LF as \t, \r and \n, the others as \xNN; so that what a peer sent can neither
// move the cursor, set the title nor start a line of its own.
std::string escapeControls(std::string_view text);

// Case-insensitive comparison over ASCII letters, as the DDE and file names need.
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace orvo
