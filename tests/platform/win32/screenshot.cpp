/*
 * Copies what a window shows on screen, frame included, into a 32-bit top-down DIB section by
 * blitting from the window's DC, then writes those pixels as a BMP file after a file header and
 * the info header. The alpha bytes are made opaque before writing. The GDI objects are released on
 * every path that gets past the size check. The result is true only when both the copy and the
 * whole file write succeeded.
 */
#include "screenshot.h"

#include <cstdint>
#include <fstream>

namespace orvo::test {

bool saveScreenshot(HWND window, const std::string& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height gives top-down rows, and BMP readers accept the same negative height in
    // the file.
    header.biHeight = -height;  // top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    BITMAPINFO info{};
    info.bmiHeader = header;

    // The window draws its frame and its controls into its own surface.
    const HDC windowDc = GetWindowDC(window);
    const HDC memory = CreateCompatibleDC(windowDc);
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, picture);
    const bool printed =
        picture != nullptr && BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    // Batched GDI drawing into the DIB section must land before its bits are read directly through
    // the pointer.
    GdiFlush();

    bool written = false;
    if (printed) {
        // GDI leaves the alpha bytes at 0, which a reader takes for transparent.
        auto* pixels = static_cast<std::uint8_t*>(bits);
        // Byte 3 of each 4-byte pixel is alpha: for width 2 and height 1, bytes 3 and 7 are set.
        for (int at = 3; at < width * height * 4; at += 4) pixels[at] = 0xFF;
        const auto pixelBytes = static_cast<std::uint32_t>(width * height * 4);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        // The pixels start right after the two headers: 14 + 40 = 54 bytes.
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + pixelBytes;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(static_cast<const char*>(bits), pixelBytes);
        // This is false if the open or any of the three writes failed.
        written = static_cast<bool>(out);
    }
    SelectObject(memory, old);
    if (picture != nullptr) DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return written;
}

}  // namespace orvo::test
