/*
 * Builds the notification-area icons and passes the shell calls on to Windows. The constructor
 * makes one marked copy of the window's icon for each nonzero TrayMarks value and keeps it until
 * the destructor. Each copy is made by reading the icon's colour and mask pictures as 32-bit
 * pixels, taking alpha from the mask when the picture has none, painting the marks and building a
 * new icon. trayHandles hands out 32-bit handles, and the notify calls widen them again into a
 * NOTIFYICONDATAA before Shell_NotifyIconA.
 */
#include "platform/win32/win32_shell.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/tray_marks.h"

namespace orvo::platform::win32 {
namespace {

// These pin the flag values and record sizes the portable tray code uses to the Windows headers.
// The size check holds only on 32-bit builds, where the native record has the same bytes.
static_assert((SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW) == 0x43);
static_assert((NIF_MESSAGE | NIF_ICON | NIF_TIP) == 7);
#ifndef _WIN64
static_assert(NOTIFYICONDATAA_V2_SIZE == TrayRecord::kSize, "the record is the shell's own layout");
#endif
static_assert(sizeof NOTIFYICONDATAA{}.szTip == TrayRecord::kTipBytes);

// Window and icon handles keep their value in 32 bits, also on 64-bit Windows, which widens
// them with the sign.
template <typename Handle>
Handle widened(std::uint32_t value) {
    // The value goes through a signed 32-bit integer, so the top bit spreads into the upper half:
    // 0x80001234 becomes 0xFFFFFFFF80001234 on 64-bit Windows, while 0x00001234 stays 0x1234.
    return reinterpret_cast<Handle>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

std::uint32_t narrowed(const void* handle) {
    // Only the low 32 bits are kept, which `widened` turns back into the same handle.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

// A 32-bit top-down picture of `width` x `height` pixels, 0xAARRGGBB each.
BITMAPINFO pictureFormat(int width, int height) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = width;
    // A negative height makes the rows top-down, so pixel (x, y) is at index y * width + x, the
    // order that iconFrom and the painting use.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    return format;
}

std::vector<std::uint32_t> pixelsOf(HBITMAP bitmap, int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    BITMAPINFO format = pictureFormat(width, height);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read yields an empty vector, which markedIcon takes as failure and then makes no
    // icon.
    if (rows != height) pixels.clear();
    return pixels;
}

// A picture without an alpha channel takes its transparency from the icon's mask.
void alphaFromMask(std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& mask) {
    // Any pixel with a nonzero alpha byte means the picture has its own alpha, and it is left as
    // it is.
    for (std::uint32_t pixel : pixels)
        if (pixel >> 24) return;
    // The mask read as 32 bits is 0 where the icon is drawn and white where it is transparent, so
    // a set mask pixel gives alpha 0 and a clear one gives 0xFF.
    for (std::size_t at = 0; at < pixels.size(); ++at)
        pixels[at] = (pixels[at] & 0xFFFFFF) | ((mask[at] & 0xFFFFFF) ? 0 : 0xFF000000);
}

// The icon from the pixels: a 32-bit colour picture, and a mask that is set where the
// picture is transparent, for shells that draw icons without alpha.
HICON iconFrom(const std::vector<std::uint32_t>& pixels, int width, int height) {
    BITMAPINFO format = pictureFormat(width, height);
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    // The mask's rows are whole 16-bit words.
    const int stride = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> maskBits(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[static_cast<std::size_t>(y) * width + x] >> 24) == 0)
                maskBits[static_cast<std::size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data());
    // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted below whether it
    // succeeded or not.
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask) DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace

HICON markedIcon(HICON base, TrayMarks marks) {
    ICONINFO info{};
    // GetIconInfo hands back new bitmaps that belong to the caller; they are deleted at the end on
    // every path after this point.
    if (!GetIconInfo(base, &info)) return nullptr;
    HICON icon = nullptr;
    BITMAP picture{};
    // A monochrome icon has no colour bitmap, so no marked icon is made for it and null is
    // returned.
    if (info.hbmColor && GetObjectA(info.hbmColor, sizeof picture, &picture)) {
        // A picture that is not square is read as a square of its smaller side.
        const int size = std::min<int>(picture.bmWidth, picture.bmHeight);
        std::vector<std::uint32_t> pixels = pixelsOf(info.hbmColor, size, size);
        const std::vector<std::uint32_t> mask = pixelsOf(info.hbmMask, size, size);
        if (!pixels.empty() && !mask.empty()) {
            alphaFromMask(pixels, mask);
            paintTrayMarks(std::span(pixels), size, marks);
            icon = iconFrom(pixels, size, size);
        }
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return icon;
}

NOTIFYICONDATAA nativeTrayRecord(const TrayRecord& record) {
    NOTIFYICONDATAA native{};
    // cbSize tells the shell which version of the record it gets, so fields beyond the second
    // version are ignored.
    native.cbSize = NOTIFYICONDATAA_V2_SIZE;
    native.hWnd = widened<HWND>(record.hWnd);
    native.uID = record.uID;
    native.uFlags = record.uFlags;
    native.uCallbackMessage = record.uCallbackMessage;
    native.hIcon = widened<HICON>(record.hIcon);
    // The whole tip buffer is copied, terminator included; the static_assert above keeps both
    // sizes equal.
    std::memcpy(native.szTip, record.szTip.data(), sizeof record.szTip);
    return native;
}

Win32Shell::Win32Shell(HWND window, HWND notifications, HICON icon)
    : window_(window), notifications_(notifications), icon_(icon) {
    // Index 0 stays null because no marks means the plain icon. A mark combination whose icon
    // cannot be made also stays null, and trayHandles then falls back to icon_.
    for (std::size_t marks = 1; marks < kTrayMarkKinds; ++marks)
        marked_[marks] = markedIcon(icon_, static_cast<TrayMarks>(marks));
}

Win32Shell::~Win32Shell() {
    for (HICON icon : marked_)
        if (icon) DestroyIcon(icon);
}

TrayHandles Win32Shell::trayHandles(TrayMarks marks) const {
    const HICON marked = marked_[static_cast<std::size_t>(marks)];
    return {narrowed(notifications_), narrowed(marked ? marked : icon_)};
}

bool Win32Shell::notifyIconAdd(const TrayRecord& record) {
    NOTIFYICONDATAA native = nativeTrayRecord(record);
    return Shell_NotifyIconA(NIM_ADD, &native) != FALSE;
}

bool Win32Shell::notifyIconDelete(const TrayRecord& record) {
    NOTIFYICONDATAA native = nativeTrayRecord(record);
    return Shell_NotifyIconA(NIM_DELETE, &native) != FALSE;
}

bool Win32Shell::notifyIconModify(const TrayRecord& record) {
    NOTIFYICONDATAA native = nativeTrayRecord(record);
    return Shell_NotifyIconA(NIM_MODIFY, &native) != FALSE;
}

std::optional<ShellError> Win32Shell::open(std::string_view target) {
    // The result is ignored, so a target that cannot be opened reports nothing.
    ShellExecuteA(window_, "open", std::string(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return std::nullopt;
}

bool Win32Shell::setWindowTopmost() {
    return SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW) != FALSE;
}

}  // namespace orvo::platform::win32
