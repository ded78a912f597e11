#pragma once
// The desktop shell: the notification-area icon, opening documents and URLs, and the
// window's place in the stacking order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::platform {

// The notification icon record in its ANSI layout of the second version
// (NOTIFYICONDATAA up to dwInfoFlags, 488 bytes): its tip holds 127 characters, lines
// apart by "\n". The balloon fields after the tip stay empty.
struct TrayRecord {
    static constexpr std::uint32_t kSize = 488;
    static constexpr std::size_t kTipBytes = 128;

    std::uint32_t cbSize = kSize;
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 1;
    std::uint32_t uFlags = 7;              // NIF_MESSAGE | NIF_ICON | NIF_TIP
    std::uint32_t uCallbackMessage = 512;  // WM_MOUSEMOVE
    std::uint32_t hIcon = 0;
    std::array<char, kTipBytes> szTip{};

    // The tip text up to its NUL.
    std::string tip() const;
    // Sets the tip: at most 127 characters, one NUL, then blanks to the end of the field.
    void setTip(std::string_view text);
    // The record as the shell receives it: the fields in order, little-endian, the balloon
    // fields zero.
    std::array<std::uint8_t, kSize> bytes() const;
};

// A failure raised by the shell, with its number and description.
struct ShellError {
    long number = 0;
    std::string description;
};

// The marks drawn over the program's picture in the notification area: records wait for
// the sheet, and something stands in the way of the line (a port, the sheet, the disk).
enum class TrayMarks : std::uint8_t { None = 0, Waiting = 1, Error = 2, WaitingAndError = 3 };
inline constexpr std::size_t kTrayMarkKinds = 4;

inline TrayMarks trayMarks(bool waiting, bool error) {
    return static_cast<TrayMarks>((waiting ? 1 : 0) | (error ? 2 : 0));
}

// The handles that the icon record names, as 32-bit values: the window that receives the
// icon's mouse messages and the icon. 0 where the platform has none.
struct TrayHandles {
    std::uint32_t window = 0;
    std::uint32_t icon = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;

    // The window, and the icon with `marks`.
    virtual TrayHandles trayHandles(TrayMarks /*marks*/) const { return {}; }

    virtual bool notifyIconAdd(const TrayRecord& record) = 0;
    virtual bool notifyIconDelete(const TrayRecord& record) = 0;
    // Changes the tip of the icon already added; false when there is none.
    virtual bool notifyIconModify(const TrayRecord& record) = 0;
    // The "open" action on a file, URL or mail link. Only a raised failure is returned;
    // a target that nothing can open fails silently, as the shell's result is not examined.
    virtual std::optional<ShellError> open(std::string_view target) = 0;
    // Brings the window to the front and keeps it above all windows that are not top-most.
    virtual bool setWindowTopmost() = 0;
};

}  // namespace orvo::platform
