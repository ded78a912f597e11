#include "platform/win32/dialogs.h"

#include <algorithm>

#include "platform/win32/resource_ids.h"

namespace orvo::platform::win32 {
namespace {

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

struct InputBox {
    std::string prompt, title, text;
};

INT_PTR CALLBACK inputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            const auto* input = reinterpret_cast<const InputBox*>(lParam);
            SetWindowTextA(dialog, input->title.c_str());
            SetDlgItemTextA(dialog, IDC_INPUT_PROMPT, input->prompt.c_str());
            const HWND answer = GetDlgItem(dialog, IDC_INPUT_ANSWER);
            SetWindowTextA(answer, input->text.c_str());
            SendMessageA(answer, EM_SETSEL, 0, -1);
            SetFocus(answer);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const int command = LOWORD(wParam);
            if (command != IDOK && command != IDCANCEL) return FALSE;
            auto* input = reinterpret_cast<InputBox*>(GetWindowLongPtrA(dialog, DWLP_USER));
            if (command == IDOK) input->text = windowText(GetDlgItem(dialog, IDC_INPUT_ANSWER));
            EndDialog(dialog, command);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

struct Notice {
    std::string text, title;
    bool critical;
    std::function<void()> closed;
};

// The text's own size, up to a third of the screen wide; the icon, the text and the
// button placed around it.
void fitNotice(HWND dialog, const Notice& notice) {
    const HWND text = GetDlgItem(dialog, IDC_NOTICE_TEXT);
    const HWND icon = GetDlgItem(dialog, IDC_NOTICE_ICON);
    const HWND ok = GetDlgItem(dialog, IDOK);
    RECT units{0, 0, 7, 10};  // dialog units: the margin and the space above the button
    MapDialogRect(dialog, &units);
    const int margin = units.right;

    const HDC dc = GetDC(text);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
    RECT textArea{0, 0, std::max(GetSystemMetrics(SM_CXSCREEN) / 3, 200), 0};
    DrawTextA(dc, notice.text.c_str(), static_cast<int>(notice.text.size()), &textArea,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(text, dc);

    const int iconSize = notice.critical ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (notice.critical ? iconSize + margin : 0);
    const int contentHeight = std::max<int>(textArea.bottom, iconSize);
    MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
    MoveWindow(text, textLeft, margin + (contentHeight - textArea.bottom) / 2, textArea.right,
               textArea.bottom, FALSE);

    RECT button{};
    GetWindowRect(ok, &button);
    const int buttonWidth = button.right - button.left;
    const int buttonHeight = button.bottom - button.top;
    const int width =
        std::max(textLeft + static_cast<int>(textArea.right) + margin, buttonWidth + 2 * margin);
    const int buttonTop = margin + contentHeight + units.bottom;
    MoveWindow(ok, (width - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight, FALSE);

    RECT outer{0, 0, width, buttonTop + buttonHeight + margin};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2, outerWidth, outerHeight, 0);
}

INT_PTR CALLBACK noticeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* notice = reinterpret_cast<Notice*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            notice = reinterpret_cast<Notice*>(lParam);
            SetWindowTextA(dialog, notice->title.c_str());
            SetDlgItemTextA(dialog, IDC_NOTICE_TEXT, notice->text.c_str());
            const HWND icon = GetDlgItem(dialog, IDC_NOTICE_ICON);
            if (notice->critical) {
                SendMessageA(icon, STM_SETICON,
                             reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_ERROR)), 0);
            } else {
                ShowWindow(icon, SW_HIDE);
            }
            fitNotice(dialog, *notice);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
            return TRUE;
        case WM_NCDESTROY:
            if (notice != nullptr) {
                SetWindowLongPtrA(dialog, DWLP_USER, 0);
                const std::function<void()> closed = std::move(notice->closed);
                delete notice;
                if (closed) closed();
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::optional<std::string> inputBox(HWND owner, const std::string& prompt, const std::string& title,
                                    const std::string& defaultText) {
    InputBox input{prompt, title, defaultText};
    const INT_PTR answer =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_INPUT_BOX), owner,
                        &inputBoxProc, reinterpret_cast<LPARAM>(&input));
    if (answer != IDOK) return std::nullopt;
    return input.text;
}

HWND showNotice(const std::string& text, const std::string& title, bool critical,
                std::function<void()> closed) {
    auto* notice = new Notice{text, title, critical, std::move(closed)};
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_NOTICE),
                                           nullptr, &noticeProc, reinterpret_cast<LPARAM>(notice));
    if (dialog == nullptr) {
        const std::function<void()> done = std::move(notice->closed);
        delete notice;
        if (done) done();
        return nullptr;
    }
    if (critical) MessageBeep(MB_ICONHAND);
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

}  // namespace orvo::platform::win32
