#include "platform/win32/win32_shell.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace orvo::platform::win32 {
namespace {

static_assert((SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW) == 0x43);
static_assert((NIF_MESSAGE | NIF_ICON | NIF_TIP) == 7);
#ifndef _WIN64
static_assert(NOTIFYICONDATAA_V1_SIZE == TrayRecord::kSize, "the record is the shell's own layout");
#endif

// Window and icon handles keep their value in 32 bits, also on 64-bit Windows, which widens
// them with the sign.
template <typename Handle>
Handle widened(std::uint32_t value) {
    return reinterpret_cast<Handle>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

std::uint32_t narrowed(const void* handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

NOTIFYICONDATAA nativeTrayRecord(const TrayRecord& record) {
    NOTIFYICONDATAA native{};
    native.cbSize = NOTIFYICONDATAA_V1_SIZE;
    native.hWnd = widened<HWND>(record.hWnd);
    native.uID = record.uID;
    native.uFlags = record.uFlags;
    native.uCallbackMessage = record.uCallbackMessage;
    native.hIcon = widened<HICON>(record.hIcon);
    static_assert(sizeof record.szTip == 64);
    std::memcpy(native.szTip, record.szTip.data(), sizeof record.szTip);
    return native;
}

Win32Shell::Win32Shell(HWND window, HWND notifications, HICON icon)
    : window_(window), notifications_(notifications), icon_(icon) {}

TrayHandles Win32Shell::trayHandles() const {
    return {narrowed(notifications_), narrowed(icon_)};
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
    ShellExecuteA(window_, "open", std::string(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return std::nullopt;
}

bool Win32Shell::setWindowTopmost() {
    return SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW) != FALSE;
}

}  // namespace orvo::platform::win32
