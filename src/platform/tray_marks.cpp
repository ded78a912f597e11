#include "platform/tray_marks.h"

namespace orvo::platform {
namespace {

// A disc of radius `radius` whose bounding square starts at (left, top): the colour inside,
// the ring in its outer pixel.
void paintDisc(std::span<std::uint32_t> pixels, int size, int left, int top, int radius,
               std::uint32_t colour) {
    const int diameter = 2 * radius;
    const int outer = diameter * diameter;              // (2r)^2, in quarter pixels
    const int inner = (diameter - 2) * (diameter - 2);  // (2r - 2)^2: one pixel less
    for (int y = 0; y < diameter; ++y) {
        for (int x = 0; x < diameter; ++x) {
            // Twice the distance of the pixel's centre from the disc's centre.
            const int dx = 2 * x + 1 - diameter;
            const int dy = 2 * y + 1 - diameter;
            const int distance = dx * dx + dy * dy;
            if (distance > outer) continue;
            const int px = left + x;
            const int py = top + y;
            if (px < 0 || py < 0 || px >= size || py >= size) continue;
            pixels[static_cast<std::size_t>(py * size + px)] =
                distance > inner ? kMarkRingColour : colour;
        }
    }
}

}  // namespace

void paintTrayMarks(std::span<std::uint32_t> pixels, int size, TrayMarks marks) {
    if (size <= 0 || pixels.size() < static_cast<std::size_t>(size) * size) return;
    const int radius = size / 4;
    const int top = size - 2 * radius;
    const auto bits = static_cast<unsigned>(marks);
    if (bits & static_cast<unsigned>(TrayMarks::Waiting))
        paintDisc(pixels, size, 0, top, radius, kWaitingMarkColour);
    if (bits & static_cast<unsigned>(TrayMarks::Error))
        paintDisc(pixels, size, size - 2 * radius, top, radius, kErrorMarkColour);
}

}  // namespace orvo::platform
