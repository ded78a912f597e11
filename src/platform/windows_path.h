#pragma once
// Which texts can name a file on Windows. The file adapters refuse any other text where
// they map it, so that the system never cuts a name at a NUL or reads a byte it forbids
// as something else (a workbook "Book.xlsx" NUL "a.POS" must not open "Book.xlsx").

#include <string_view>

namespace orvo::platform {

// No control byte (below 32, NUL included), none of < > " | ? *, and ":" only right after
// a leading drive letter.
bool isValidWindowsPath(std::string_view path);

}  // namespace orvo::platform
