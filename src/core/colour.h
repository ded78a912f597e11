#pragma once
// Colours as the window stores them: 0x00BBGGRR for a plain colour, or a system colour
// (high bit set, low byte the system colour index) that the view resolves.

#include <cstdint>

namespace orvo {

struct Colour {
    std::uint32_t value = 0;

    static constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Colour{static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                      (static_cast<std::uint32_t>(b) << 16)};
    }
    constexpr bool isSystem() const { return (value & 0x80000000u) != 0; }
    constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(value & 0xFF); }
    constexpr std::uint8_t green() const { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }
    constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>((value >> 16) & 0xFF); }
    constexpr std::uint8_t systemIndex() const { return static_cast<std::uint8_t>(value & 0xFF); }
    friend constexpr bool operator==(Colour, Colour) = default;
};

namespace colours {
inline constexpr Colour green = Colour::rgb(0, 255, 0);
inline constexpr Colour red = Colour::rgb(255, 0, 0);
inline constexpr Colour lightRed = Colour::rgb(255, 128, 128);
inline constexpr Colour yellow = Colour::rgb(255, 255, 0);
inline constexpr Colour white = Colour::rgb(255, 255, 255);
inline constexpr Colour blue = Colour::rgb(0, 0, 255);
inline constexpr Colour linkBackground = Colour::rgb(212, 208, 200);
// System colours.
inline constexpr Colour windowBackground{0x80000005u};
inline constexpr Colour windowText{0x80000008u};
inline constexpr Colour buttonFace{0x8000000Fu};
inline constexpr Colour highlight{0x8000000Du};
}  // namespace colours

}  // namespace orvo
