#pragma once
// The program's 8-bit text is Windows-1252, the ANSI code page of Western Europe. Text
// from outside (a command line in a UTF-8 locale, UTF-8 file names, Qt's Unicode strings)
// is converted through these two functions, so that every boundary maps a character the
// same way.

#include <optional>
#include <string>
#include <string_view>

namespace orvo {

// Stands for a character of outside text that Windows-1252 cannot represent: SUB, the
// ASCII substitute character, which no name or record of the program holds otherwise.
inline constexpr char kUnrepresentable = '\x1A';

// The Unicode code point of a character. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number,
// as Windows maps them.
char32_t codePointOf(char c);

// The character of a code point; nullopt when Windows-1252 has none.
std::optional<char> windows1252Of(char32_t codePoint);

// UTF-8 text in Windows-1252. A character that Windows-1252 cannot represent, and a byte
// that is not UTF-8, become `unrepresentable`.
std::string windows1252FromUtf8(std::string_view utf8, char unrepresentable);

// Windows-1252 text as UTF-8.
std::string utf8FromWindows1252(std::string_view text);

}  // namespace orvo
