#pragma once
// The desktop shell on Windows: the notification-area icon (Shell_NotifyIconA), the "open"
// action (ShellExecuteA) and the window kept above the others (SetWindowPos).

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <array>

#include "platform/shell.h"

namespace orvo::platform::win32 {

// The icon record as Shell_NotifyIconA takes it: the record of the second version in its
// native form. On 32-bit Windows the two are the same bytes; on 64-bit Windows the handles
// are 8 bytes wide, with each 32-bit handle widened as Windows widens it.
NOTIFYICONDATAA nativeTrayRecord(const TrayRecord& record);

// A new icon: `base` at its own size with `marks` painted over it; the caller destroys it.
// Null when the picture of `base` cannot be read.
HICON markedIcon(HICON base, TrayMarks marks);

class Win32Shell final : public Shell {
  public:
    // `window` is the window of F_MAIN, `notifications` the window of the hidden picture
    // pichook, which receives the icon's mouse messages, and `icon` the window's icon, the
    // notification icon without marks.
    Win32Shell(HWND window, HWND notifications, HICON icon);
    ~Win32Shell() override;
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;

    // The icon with marks is the window's icon with them painted over it (the window's icon
    // itself when one cannot be made).
    TrayHandles trayHandles(TrayMarks marks) const override;
    bool notifyIconAdd(const TrayRecord& record) override;
    bool notifyIconDelete(const TrayRecord& record) override;
    bool notifyIconModify(const TrayRecord& record) override;
    // ShellExecuteA "open" with SW_SHOWNORMAL. Its result is not examined, so nothing fails.
    std::optional<ShellError> open(std::string_view target) override;
    // SetWindowPos with HWND_TOPMOST, no move, no size, shown (flags 0x43).
    bool setWindowTopmost() override;

  private:
    HWND window_;
    HWND notifications_;
    HICON icon_;
    std::array<HICON, kTrayMarkKinds> marked_{};  // [0] stays null: no marks is icon_
};

}  // namespace orvo::platform::win32
