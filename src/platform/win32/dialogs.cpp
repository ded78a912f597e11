#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/resource_ids.h"
#include "platform/window_layout.h"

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

struct WaitingList {
    const std::vector<WaitingListRow>& rows;
    bool setAsideAllowed;
    WaitingListChoice choice;
};

void fillWaitingList(HWND list, const std::vector<WaitingListRow>& rows) {
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    int index = 0;
    for (const layout::Column& heading : layout::kWaitingColumns) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(heading.heading);
        column.cx = MulDiv(heading.width, dpi, 1440);
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index++),
                     reinterpret_cast<LPARAM>(&column));
    }
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const WaitingListRow& record = rows[static_cast<std::size_t>(row)];
        const std::string* texts[] = {&record.target, &record.row, &record.received, &record.reason,
                                      &record.text};
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<char*>(texts[0]->c_str());
        item.lParam = static_cast<LPARAM>(row);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column < 5; ++column) {
            item.mask = LVIF_TEXT;
            item.iSubItem = column;
            item.pszText = const_cast<char*>(texts[column]->c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&item));
        }
    }
}

// A disabled button takes no mouse: the tip belongs to the dialog, over the button's place.
void addDisabledTip(HWND dialog, HWND button, const char* text) {
    const HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = IDC_WAITING_SET_ASIDE;
    GetWindowRect(button, &tool.rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

// The records selected, in the list's order (oldest first).
std::vector<std::uint64_t> selectedNumbers(HWND list, const std::vector<WaitingListRow>& rows) {
    std::vector<std::uint64_t> numbers;
    for (int row = -1;
         (row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                              LVNI_SELECTED))) >= 0;) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        numbers.push_back(rows.at(static_cast<std::size_t>(item.lParam)).number);
    }
    return numbers;
}

INT_PTR CALLBACK waitingListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* waiting = reinterpret_cast<WaitingList*>(GetWindowLongPtrA(dialog, DWLP_USER));
    const HWND list = GetDlgItem(dialog, IDC_WAITING_LIST);
    const HWND setAside = GetDlgItem(dialog, IDC_WAITING_SET_ASIDE);
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            waiting = reinterpret_cast<WaitingList*>(lParam);
            SetWindowTextA(dialog, layout::kWaitingListTitle);
            SetDlgItemTextA(dialog, IDC_WAITING_TRY_NOW, layout::kTryNow);
            SetDlgItemTextA(dialog, IDC_WAITING_SET_ASIDE, layout::kSetAside);
            SetDlgItemTextA(dialog, IDCANCEL, layout::kCloseList);
            fillWaitingList(list, waiting->rows);
            EnableWindow(setAside, FALSE);  // until a row is selected
            if (!waiting->setAsideAllowed)
                addDisabledTip(dialog, setAside, layout::kSetAsideNeedsSettings);
            return TRUE;
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            if (notice->idFrom == IDC_WAITING_LIST && notice->code == LVN_ITEMCHANGED) {
                const bool selected = SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
                EnableWindow(setAside, waiting->setAsideAllowed && selected);
            }
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_WAITING_TRY_NOW:
                    waiting->choice.action = WaitingListAction::TryNow;
                    break;
                case IDC_WAITING_SET_ASIDE:
                    if (!IsWindowEnabled(setAside)) return TRUE;
                    waiting->choice = {WaitingListAction::SetAside,
                                       selectedNumbers(list, waiting->rows)};
                    break;
                case IDCANCEL:
                    waiting->choice.action = WaitingListAction::Close;
                    break;
                default:
                    return FALSE;
            }
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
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

WaitingListChoice waitingListDialog(HWND owner, const std::vector<WaitingListRow>& rows,
                                    bool setAsideAllowed) {
    WaitingList waiting{rows, setAsideAllowed, {}};
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_WAITING_LIST), owner,
                    &waitingListProc, reinterpret_cast<LPARAM>(&waiting));
    return waiting.choice;
}

}  // namespace orvo::platform::win32
