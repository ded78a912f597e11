/*
 * Runs three dialogs built from the resource script. The input box and the waiting list are modal:
 * each gets a struct on its caller's stack, passed as the init parameter and kept in DWLP_USER,
 * and the caller reads the answer back from that struct after DialogBoxParamA returns. The notice
 * is modeless: its Notice is allocated on the heap and belongs to the dialog until WM_NCDESTROY,
 * where it is deleted and its `closed` callback runs. The waiting list's history controls are
 * created at run time below the ones in the template. Each list row stores its index into the
 * vector it came from, so a selection maps back to a record.
 */
#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "platform/win32/resource_ids.h"
#include "platform/window_layout.h"

namespace orvo::platform::win32 {
namespace {

// Allocates one extra byte for the terminating null that GetWindowTextA writes, then trims it
// away; for example "abc" gives length 3, a 4-byte buffer, and a result of size 3.
std::string windowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// `text` holds the default answer on entry and the typed answer after OK; the struct lives on
// inputBox's stack for as long as the modal dialog runs.
struct InputBox {
    std::string prompt, title, text;
};

INT_PTR CALLBACK inputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Keeps the pointer, because WM_COMMAND carries no data of its own and must read it
            // back from here.
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            const auto* input = reinterpret_cast<const InputBox*>(lParam);
            SetWindowTextA(dialog, input->title.c_str());
            SetDlgItemTextA(dialog, IDC_INPUT_PROMPT, input->prompt.c_str());
            const HWND answer = GetDlgItem(dialog, IDC_INPUT_ANSWER);
            SetWindowTextA(answer, input->text.c_str());
            // Selects the whole default text, so that typing replaces it.
            SendMessageA(answer, EM_SETSEL, 0, -1);
            // WM_INITDIALOG returns FALSE below, so the dialog manager keeps this focus instead of
            // moving it to the first tab stop.
            SetFocus(answer);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const int command = LOWORD(wParam);
            // Edit notifications and any other commands are left to the default handling.
            if (command != IDOK && command != IDCANCEL) return FALSE;
            auto* input = reinterpret_cast<InputBox*>(GetWindowLongPtrA(dialog, DWLP_USER));
            // Only OK copies the answer; after Cancel, inputBox returns nullopt and ignores the
            // text.
            if (command == IDOK) input->text = windowText(GetDlgItem(dialog, IDC_INPUT_ANSWER));
            // The command id becomes the value DialogBoxParamA returns to inputBox.
            EndDialog(dialog, command);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Allocated by showNotice and owned by the dialog from WM_INITDIALOG until WM_NCDESTROY; `closed`
// runs after the struct is deleted.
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
    // MapDialogRect converts dialog units into this dialog's pixels. `right` becomes the margin (7
    // horizontal units) and `bottom` the gap above OK (10 vertical units).
    RECT units{0, 0, 7, 10};  // dialog units: the margin and the space above the button
    MapDialogRect(dialog, &units);
    const int margin = units.right;

    // Measures with the static's own font, selecting it into the DC and restoring the old font
    // before the DC is released.
    const HDC dc = GetDC(text);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
    // The width is capped at a third of the screen but never below 200 pixels: a 1920-pixel screen
    // gives 640, a 480-pixel one gives 200. DT_CALCRECT does no drawing; it wraps the text within
    // that width and sets `bottom` to the wrapped height.
    RECT textArea{0, 0, std::max(GetSystemMetrics(SM_CXSCREEN) / 3, 200), 0};
    DrawTextA(dc, notice.text.c_str(), static_cast<int>(notice.text.size()), &textArea,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(text, dc);

    // Without an icon, the text starts at the margin. A critical notice adds the system icon width
    // plus another margin: for example margin 11 and icon 32 give textLeft 54.
    const int iconSize = notice.critical ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (notice.critical ? iconSize + margin : 0);
    // The text is centred against the icon when it is shorter: text 16 pixels tall beside a
    // 32-pixel icon is moved down (32 - 16) / 2 = 8.
    const int contentHeight = std::max<int>(textArea.bottom, iconSize);
    MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
    MoveWindow(text, textLeft, margin + (contentHeight - textArea.bottom) / 2, textArea.right,
               textArea.bottom, FALSE);

    // OK keeps its size from the template; only the width and height of its screen rectangle are
    // used.
    RECT button{};
    GetWindowRect(ok, &button);
    const int buttonWidth = button.right - button.left;
    const int buttonHeight = button.bottom - button.top;
    // Takes the larger of the text row and the button plus margins, so that a short text still
    // leaves room to centre OK.
    const int width =
        std::max(textLeft + static_cast<int>(textArea.right) + margin, buttonWidth + 2 * margin);
    const int buttonTop = margin + contentHeight + units.bottom;
    MoveWindow(ok, (width - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight, FALSE);

    // Turns the client size into the outer window size using the dialog's own styles (no menu),
    // then centres the dialog on the primary screen.
    RECT outer{0, 0, width, buttonTop + buttonHeight + margin};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2, outerWidth, outerHeight, 0);
}

// DWLP_USER is null for messages that arrive before WM_INITDIALOG, so the WM_NCDESTROY case checks
// it before use.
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
                // A notice that is not critical hides the icon; fitNotice also gives it a size of
                // zero.
                ShowWindow(icon, SW_HIDE);
            }
            fitNotice(dialog, *notice);
            // TRUE lets the dialog manager focus the first tab stop, OK.
            return TRUE;
        }
        case WM_COMMAND:
            // Escape and the close box arrive as IDCANCEL. A modeless dialog ends with
            // DestroyWindow, not EndDialog.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
            return TRUE;
        // WM_NCDESTROY is the dialog's last message. DWLP_USER is cleared first, and `closed` is
        // moved out before the delete so that it can still run after the Notice is gone.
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

// Lives on waitingListDialog's stack during the modal loop. `rows` and `history` refer to the
// caller's objects. The history list's row parameters index into `found`, and `choice` is the
// result read back after the dialog ends.
struct WaitingList {
    const std::vector<WaitingListRow>& rows;
    bool setAsideAllowed;
    const HistoryView& history;
    HistoryRows found;  // the history's rows shown
    WaitingListChoice choice;
};

// Turns on full-row selection and converts each width from twips (1440 per inch) using the
// screen's horizontal DPI: 2880 twips at 96 dpi gives 192 pixels.
void addColumns(HWND list, std::span<const layout::Column> columns) {
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    int index = 0;
    for (const layout::Column& heading : columns) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(heading.heading);
        column.cx = MulDiv(heading.width, dpi, 1440);
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index++),
                     reinterpret_cast<LPARAM>(&column));
    }
}

// One row of texts; its place in the rows given kept as its parameter.
void addRow(HWND list, int row, std::span<const std::string* const> texts) {
    // Expects at least one text. The first text creates the item; the rest are set as its
    // subitems, in column order.
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<char*>(texts[0]->c_str());
    // Stores the index into the source vector; selectedRows reads it back, independent of where
    // the item sits in the list.
    item.lParam = static_cast<LPARAM>(row);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    for (int column = 1; column < static_cast<int>(texts.size()); ++column) {
        item.mask = LVIF_TEXT;
        item.iSubItem = column;
        item.pszText = const_cast<char*>(texts[static_cast<std::size_t>(column)]->c_str());
        SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
    }
}

// The five texts follow the column order of layout::kWaitingColumns.
void fillWaitingList(HWND list, const std::vector<WaitingListRow>& rows) {
    addColumns(list, layout::kWaitingColumns);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const WaitingListRow& record = rows[static_cast<std::size_t>(row)];
        const std::string* texts[] = {&record.target, &record.row, &record.received, &record.reason,
                                      &record.text};
        addRow(list, row, texts);
    }
}

// A disabled button takes no mouse: the tip belongs to the dialog, over the button's place.
void addDisabledTip(HWND dialog, int buttonId, const char* text) {
    // The tooltip window is owned by the dialog. The tool is a rectangle of the dialog rather than
    // a control handle, with the button's id as its key.
    const HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = static_cast<UINT_PTR>(buttonId);
    GetWindowRect(GetDlgItem(dialog, buttonId), &tool.rect);
    // Converts the button's two screen corners into the dialog's client coordinates, which is
    // where TTF_SUBCLASS sees the mouse.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

// The places of the rows selected, in the list's order.
std::vector<std::size_t> selectedRows(HWND list) {
    std::vector<std::size_t> rows;
    // Starting at -1 searches from the first item; each call returns the next selected item after
    // `row`, and -1 ends the loop. With items 2 and 5 selected, the loop reads 2, then 5, then
    // stops.
    for (int row = -1;
         (row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                              LVNI_SELECTED))) >= 0;) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        rows.push_back(static_cast<std::size_t>(item.lParam));
    }
    return rows;
}

// The records selected, oldest first: the numbers follow the records' order.
template <typename Row>
std::vector<std::uint64_t> selectedNumbers(HWND list, const std::vector<Row>& rows) {
    std::vector<std::uint64_t> numbers;
    // `at` throws std::out_of_range if a stored index lies beyond `rows`. The sort puts the
    // numbers in ascending order.
    for (const std::size_t row : selectedRows(list)) numbers.push_back(rows.at(row).number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A control of the history part, placed in dialog units.
void addControl(HWND dialog, const char* type, const char* text, DWORD style, int id, RECT place) {
    // Converts the place from dialog units to pixels. List views and edits get the sunken client
    // edge.
    MapDialogRect(dialog, &place);
    const HWND control = CreateWindowExA(
        type == std::string_view(WC_LISTVIEWA) || type == std::string_view("EDIT")
            ? WS_EX_CLIENTEDGE
            : 0,
        type, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top, place.right - place.left,
        place.bottom - place.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleA(nullptr), nullptr);
    // Gives the new control the dialog's font, so it matches the controls from the template.
    SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
}

void moveControl(HWND dialog, int id, RECT place) {
    // Only the top-left corner is used; the control keeps its size.
    MapDialogRect(dialog, &place);
    SetWindowPos(GetDlgItem(dialog, id), nullptr, place.left, place.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

// The history below the waiting records: the dialog grows by its height, Close moves to the
// foot. Places in dialog units, as the resource script's.
void addHistoryPart(HWND dialog, const WaitingList& waiting) {
    // Coordinates are in dialog units. Statics use id -1, since nothing looks them up.
    addControl(dialog, "STATIC", layout::kHistoryPage, SS_NOPREFIX, -1, {7, 150, 200, 160});
    constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
    addControl(dialog, "STATIC", layout::kFilterRows, 0, -1, {7, 166, 28, 176});
    // ES_NUMBER limits the two row bounds to digits; the two time bounds accept any text.
    addControl(dialog, "EDIT", "", kEdit | ES_NUMBER, kHistoryFirstRow, {36, 164, 76, 176});
    addControl(dialog, "STATIC", layout::kFilterTo, 0, -1, {80, 166, 92, 176});
    addControl(dialog, "EDIT", "", kEdit | ES_NUMBER, kHistoryLastRow, {94, 164, 134, 176});
    addControl(dialog, "STATIC", layout::kFilterTimes, 0, -1, {144, 166, 166, 176});
    addControl(dialog, "EDIT", "", kEdit, kHistoryFrom, {168, 164, 268, 176});
    addControl(dialog, "STATIC", layout::kFilterTo, 0, -1, {272, 166, 284, 176});
    addControl(dialog, "EDIT", "", kEdit, kHistoryTo, {286, 164, 386, 176});
    addControl(dialog, "BUTTON", layout::kApplyFilter, WS_TABSTOP | BS_PUSHBUTTON, kHistoryFilter,
               {423, 163, 473, 177});
    addControl(dialog, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, kHistoryList,
               {7, 182, 473, 290});
    addControl(dialog, "STATIC", "", SS_NOPREFIX, kHistoryOlder, {7, 299, 230, 309});
    addControl(dialog, "BUTTON", layout::kWithMacros, WS_TABSTOP | BS_AUTOCHECKBOX,
               kHistoryWithMacros, {268, 297, 355, 309});
    addControl(dialog, "BUTTON", layout::kSendAgain, WS_TABSTOP | BS_PUSHBUTTON, kHistorySendAgain,
               {361, 296, 417, 310});
    // Close moves down to the row of Send again.
    moveControl(dialog, IDCANCEL, {423, 296, 0, 0});
    // The new client size of 480 by 317 dialog units is converted to pixels, then to the outer
    // size; SWP_NOMOVE keeps the dialog where it is.
    RECT size{0, 0, 480, 317};
    MapDialogRect(dialog, &size);
    AdjustWindowRectEx(&size, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, size.right - size.left, size.bottom - size.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    addColumns(GetDlgItem(dialog, kHistoryList), layout::kHistoryColumns);
    EnableWindow(GetDlgItem(dialog, kHistorySendAgain), FALSE);  // until a row is selected
    // The tooltip is added only when Send again is not allowed, so it explains why the button
    // stays disabled.
    if (!waiting.history.sendAgainAllowed)
        addDisabledTip(dialog, kHistorySendAgain, layout::kSendAgainNeedsSettings);
}

void findHistory(HWND dialog, WaitingList& waiting) {
    const HWND list = GetDlgItem(dialog, kHistoryList);
    // Trims spaces only, at both ends: "  12 " becomes "12". Tabs are kept.
    const auto bound = [dialog](int id) {
        std::string text = windowText(GetDlgItem(dialog, id));
        const auto blank = [](char c) { return c == ' '; };
        text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
        text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
        return text;
    };
    // Passes the four bounds in the enum's order. The new `found` replaces the old one, so the
    // list is cleared before the rows are added again.
    waiting.found = waiting.history.find(
        {bound(kHistoryFirstRow), bound(kHistoryLastRow), bound(kHistoryFrom), bound(kHistoryTo)});
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    const std::string setAside = layout::kSetAsideMark;
    for (int row = 0; row < static_cast<int>(waiting.found.rows.size()); ++row) {
        const HistoryRow& record = waiting.found.rows[static_cast<std::size_t>(row)];
        // An empty `delivered` shows the set-aside mark instead. `setAside` outlives the loop,
        // because `texts` holds its address.
        const std::string* texts[] = {
            &record.target,   &record.row,
            &record.received, record.delivered.empty() ? &setAside : &record.delivered,
            &record.macro,    &record.text};
        addRow(list, row, texts);
    }
    // Scrolls to the last row found.
    if (!waiting.found.rows.empty())
        SendMessageA(list, LVM_ENSUREVISIBLE, waiting.found.rows.size() - 1, FALSE);
    // With three more rows, this reads "3 " followed by layout::kOlderNotShown; with none, the
    // caption is empty.
    const std::string older =
        waiting.found.more == 0 ? std::string()
                                : std::to_string(waiting.found.more) + " " + layout::kOlderNotShown;
    SetDlgItemTextA(dialog, kHistoryOlder, older.c_str());
    // The refill leaves no selection, so Send again waits for a new one.
    EnableWindow(GetDlgItem(dialog, kHistorySendAgain), FALSE);
}

bool isFilterBound(int id) {
    return id == kHistoryFirstRow || id == kHistoryLastRow || id == kHistoryFrom ||
           id == kHistoryTo;
}

// A button that acts on a list's selection follows it, while allowed.
void followSelection(HWND dialog, int listId, int buttonId, bool allowed) {
    // The button is enabled only when the action is allowed and at least one row is selected.
    const bool selected = SendMessageA(GetDlgItem(dialog, listId), LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    EnableWindow(GetDlgItem(dialog, buttonId), allowed && selected);
}

INT_PTR CALLBACK waitingListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // DWLP_USER is read before the switch; WM_INITDIALOG then sets it from lParam.
    auto* waiting = reinterpret_cast<WaitingList*>(GetWindowLongPtrA(dialog, DWLP_USER));
    const HWND list = GetDlgItem(dialog, IDC_WAITING_LIST);
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            waiting = reinterpret_cast<WaitingList*>(lParam);
            SetWindowTextA(dialog, layout::kWaitingListTitle);
            SetDlgItemTextA(dialog, IDC_WAITING_TRY_NOW, layout::kTryNow);
            SetDlgItemTextA(dialog, IDC_WAITING_SET_ASIDE, layout::kSetAside);
            SetDlgItemTextA(dialog, IDCANCEL, layout::kCloseList);
            fillWaitingList(list, waiting->rows);
            // The tooltip is added only when the action is not allowed. When it is allowed, the
            // button still waits for a selection.
            EnableWindow(GetDlgItem(dialog, IDC_WAITING_SET_ASIDE), FALSE);  // until a selection
            if (!waiting->setAsideAllowed)
                addDisabledTip(dialog, IDC_WAITING_SET_ASIDE, layout::kSetAsideNeedsSettings);
            // The history part exists only when `history.find` is set, and it is filled once at
            // once when the dialog opens.
            if (waiting->history.find) {
                addHistoryPart(dialog, *waiting);
                findHistory(dialog, *waiting);
            }
            return TRUE;
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            // LVN_ITEMCHANGED fires for each item that changes, so the button state is worked out
            // again from the current selected count each time.
            if (notice->code != LVN_ITEMCHANGED) return FALSE;
            if (notice->idFrom == IDC_WAITING_LIST)
                followSelection(dialog, IDC_WAITING_LIST, IDC_WAITING_SET_ASIDE,
                                waiting->setAsideAllowed);
            if (notice->idFrom == kHistoryList)
                followSelection(dialog, kHistoryList, kHistorySendAgain,
                                waiting->history.sendAgainAllowed);
            return FALSE;
        }
        case WM_COMMAND:
            // Focus entering any of the four bounds makes Filter the default button; leaving a
            // bound makes Close the default again. For example, Enter in the From bound runs the
            // filter, and Enter elsewhere closes the list.
            if (isFilterBound(LOWORD(wParam)) &&
                (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS)) {
                // Enter closes the list, but in a bound of the filter it runs the filter.
                const int enter = HIWORD(wParam) == EN_SETFOCUS ? kHistoryFilter : IDCANCEL;
                SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(enter), 0);
                return TRUE;
            }
            switch (LOWORD(wParam)) {
                case IDC_WAITING_TRY_NOW:
                    waiting->choice.action = WaitingListAction::TryNow;
                    break;
                case IDC_WAITING_SET_ASIDE:
                    // A command for a disabled button is ignored and the dialog stays open.
                    if (!IsWindowEnabled(GetDlgItem(dialog, IDC_WAITING_SET_ASIDE))) return TRUE;
                    waiting->choice = {WaitingListAction::SetAside,
                                       selectedNumbers(list, waiting->rows)};
                    break;
                // Filter refreshes the history and keeps the dialog open.
                case kHistoryFilter:
                    findHistory(dialog, *waiting);
                    return TRUE;
                case kHistorySendAgain:
                    if (!IsWindowEnabled(GetDlgItem(dialog, kHistorySendAgain))) return TRUE;
                    // The third field records whether the "with their macros" box is ticked.
                    waiting->choice = {
                        WaitingListAction::SendAgain,
                        selectedNumbers(GetDlgItem(dialog, kHistoryList), waiting->found.rows),
                        IsDlgButtonChecked(dialog, kHistoryWithMacros) == BST_CHECKED};
                    break;
                case IDCANCEL:
                    waiting->choice.action = WaitingListAction::Close;
                    break;
                default:
                    return FALSE;
            }
            // Every closing choice ends up here. DialogBoxParamA's return value is not used; the
            // result is `choice`.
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
    // Cancel, and the -1 that DialogBoxParamA returns on failure, both give nullopt.
    if (answer != IDOK) return std::nullopt;
    return input.text;
}

HWND showNotice(const std::string& text, const std::string& title, bool critical,
                std::function<void()> closed) {
    // The dialog takes ownership of the Notice once it exists. With no owner it is a top-level
    // window, and this function returns without waiting for it.
    auto* notice = new Notice{text, title, critical, std::move(closed)};
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_NOTICE),
                                           nullptr, &noticeProc, reinterpret_cast<LPARAM>(notice));
    // If the dialog cannot be created, the Notice is freed here and `closed` still runs, so the
    // caller hears of the end either way.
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
                                    bool setAsideAllowed, const HistoryView& history) {
    // `found` and `choice` start empty; if the dialog never runs, the default choice is returned.
    WaitingList waiting{rows, setAsideAllowed, history, {}, {}};
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_WAITING_LIST), owner,
                    &waitingListProc, reinterpret_cast<LPARAM>(&waiting));
    return waiting.choice;
}

}  // namespace orvo::platform::win32
