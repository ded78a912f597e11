/*
 * Converts the tray record's tip to and from text, and lays the record out as bytes for the shell.
 */
#include "platform/shell.h"

#include <algorithm>

namespace orvo::platform {

std::string TrayRecord::tip() const {
    const auto end = std::find(szTip.begin(), szTip.end(), '\0');
    return std::string(szTip.begin(), end);
}

void TrayRecord::setTip(std::string_view text) {
    szTip.fill(' ');
    // Keeps room for the NUL at index 127, so a 200-character text keeps its first 127.
    const std::size_t length = std::min(text.size(), kTipBytes - 1);
    std::copy_n(text.begin(), length, szTip.begin());
    szTip[length] = '\0';
}

std::array<std::uint8_t, TrayRecord::kSize> TrayRecord::bytes() const {
    std::array<std::uint8_t, kSize> out{};
    std::size_t at = 0;
    // Each of the six fields is written low byte first, filling bytes 0 to 23, and the tip fills
    // bytes 24 to 151.
    for (std::uint32_t field : {cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon}) {
        for (int shift = 0; shift < 32; shift += 8)
            out[at++] = static_cast<std::uint8_t>(field >> shift);
    }
    for (char c : szTip) out[at++] = static_cast<std::uint8_t>(c);
    return out;  // the balloon fields after the tip are zero
}

}  // namespace orvo::platform
