#pragma once
// The program's text is 8-bit, one character per byte; at the Qt boundary each byte is
// the code point of the same number (Latin-1), so nothing is lost either way.

#include <QString>
#include <string>
#include <string_view>

namespace orvo::platform::qt {

inline QString toQt(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters outside Latin-1 become "?".
inline std::string fromQt(const QString& text) {
    return text.toLatin1().toStdString();
}

}  // namespace orvo::platform::qt
