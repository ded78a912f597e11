#pragma once
// The marks of the notification icon, painted over the program's picture the same way on
// both systems: records waiting, a round amber mark at the lower left; an error, a round
// red mark at the lower right. Each is a disc of a quarter of the icon's width in radius
// with a white ring, so that it stands out on any panel.

#include <cstdint>
#include <span>

#include "platform/shell.h"

namespace orvo::platform {

// Straight (not premultiplied) 0xAARRGGBB, as Qt's ARGB32 images and Windows' 32-bit icon
// bitmaps hold them.
inline constexpr std::uint32_t kWaitingMarkColour = 0xFFF0A000;
inline constexpr std::uint32_t kErrorMarkColour = 0xFFD01010;
inline constexpr std::uint32_t kMarkRingColour = 0xFFFFFFFF;

// Paints `marks` into a square picture of `size` pixels a side, row by row from the top.
void paintTrayMarks(std::span<std::uint32_t> pixels, int size, TrayMarks marks);

}  // namespace orvo::platform
