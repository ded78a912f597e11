#pragma once
// The program's text is 8-bit, one character per byte, in Windows-1252; at the Qt
// boundary each byte becomes its Unicode character and back.

#include <QString>
#include <string>
#include <string_view>

#include "core/windows1252.h"

namespace orvo::platform::qt {

inline QString toQt(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) out += QChar(static_cast<char16_t>(codePointOf(c)));
    return out;
}

// Characters outside Windows-1252 become "?".
inline std::string fromQt(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) out += windows1252Of(c.unicode()).value_or('?');
    return out;
}

}  // namespace orvo::platform::qt
