// The window procedures of the native window's own controls: containers and frames,
// pictures, links, the password hint, and the text boxes' subclass.

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>
// clang-format on

#include <algorithm>
#include <string>

#include "platform/win32/main_window.h"
#include "platform/win32/window_object.h"

namespace orvo::platform::win32 {

// Frames draw an etched border with their caption at its top; the settings part and
// option groups without a border draw their background only.
LRESULT CALLBACK MainWindow::containerProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    // Until a Child is known for the window, every message gets the default handling.
    auto* child = windowObject<Child>(window, message, lParam);
    if (child == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    MainWindow& view = *child->view;
    LRESULT result = 0;
    // Messages that all of the view's windows share are handled first; when sharedMessage takes
    // one, its result is returned as it is.
    if (view.sharedMessage(window, message, wParam, lParam, result)) return result;
    if (message == WM_PAINT || message == WM_PRINTCLIENT) {
        paintWindow(window, message, wParam, [&](HDC dc) {
            // A frame without a caption gets no etched border here.
            if (child->caption.empty()) return;
            const bool bold = child->control != nullptr && child->control->bold();
            const HGDIOBJ old = SelectObject(dc, view.font(bold));
            SIZE text{};
            GetTextExtentPoint32A(dc, child->caption.c_str(),
                                  static_cast<int>(child->caption.size()), &text);
            RECT border{};
            GetClientRect(window, &border);
            // The border starts half a text height down, so the etched top line runs through the
            // caption's middle: for a caption 14 pixels high the edge is drawn from y 7.
            border.top += text.cy / 2;
            DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
            const Colour back =
                child->control != nullptr ? child->control->backColour() : colours::buttonFace;
            const Colour fore =
                child->control != nullptr ? child->control->foreColour() : colours::windowText;
            SetBkColor(dc, toColorRef(back));
            SetTextColor(dc, toColorRef(fore));
            const int left = view.pixelsX(120);
            // With ETO_OPAQUE this rectangle is filled in the back colour, which cuts the etched
            // line behind the caption with 2 pixels of gap on each side.
            RECT captionArea{left - 2, 0, left + text.cx + 2, text.cy};
            ExtTextOutA(dc, left, 0, ETO_OPAQUE, &captionArea, child->caption.c_str(),
                        static_cast<UINT>(child->caption.size()), nullptr);
            SelectObject(dc, old);
        });
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A picture: its icon in the middle. Mouse moves and clicks reach the model in twips.
LRESULT CALLBACK MainWindow::pictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* child = windowObject<Child>(window, message, lParam);
    if (child == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    MainWindow& view = *child->view;
    auto* picture = dynamic_cast<Picture*>(child->control);
    switch (message) {
        case WM_ERASEBKGND:
            // Returning 1 skips erasing: the paint below fills every pixel itself, so nothing
            // flickers.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            paintWindow(window, message, wParam, [&](HDC dc) {
                RECT area{};
                GetClientRect(window, &area);
                // The picture takes its parent control's back colour so it blends into its
                // container; buttonFace when the parent has no control.
                const Child* parent = view.childOf(GetParent(window));
                const Colour back = parent != nullptr && parent->control != nullptr
                                        ? parent->control->backColour()
                                        : colours::buttonFace;
                FillRect(dc, &area, view.brush(toColorRef(back)));
                if (child->icon != nullptr) {
                    // Drawn at the size it was loaded with: the picture's, up to 48 pixels.
                    const int size = std::min(static_cast<int>(area.right), 48);
                    // Centred in the area: in a 60 by 60 picture the 48-pixel icon goes at (6, 6).
                    DrawIconEx(dc, (area.right - size) / 2, (area.bottom - size) / 2, child->icon,
                               size, size, 0, nullptr, DI_NORMAL);
                }
            });
            return 0;
        case WM_SETCURSOR:
            if (view.setCursor(window)) return TRUE;
            break;
        case WM_MOUSEMOVE:
            // The notification icon sends its mouse messages here too: X is the message number.
            if (picture != nullptr) {
                // Button bits are 1 left, 2 right, 4 middle; shift bits are 1 Shift, 2 Ctrl, 4
                // Alt, and Alt comes from GetKeyState because wParam has no flag for it. Left
                // button with Ctrl gives buttons 1, shift 2.
                const int buttons = (wParam & MK_LBUTTON ? 1 : 0) | (wParam & MK_RBUTTON ? 2 : 0) |
                                    (wParam & MK_MBUTTON ? 4 : 0);
                const int shift = (wParam & MK_SHIFT ? 1 : 0) | (wParam & MK_CONTROL ? 2 : 0) |
                                  (GetKeyState(VK_MENU) < 0 ? 4 : 0);
                // Pixels are scaled to twips: at 15 twips per pixel, x 10 becomes 150.
                picture->mouseMove(
                    buttons, shift,
                    static_cast<float>(GET_X_LPARAM(lParam) * view.twipsPerPixelX()),
                    static_cast<float>(GET_Y_LPARAM(lParam) * view.twipsPerPixelY()));
            }
            return 0;
        case WM_LBUTTONDOWN:
            // Capture makes the button-up arrive here even when the mouse is released outside the
            // picture.
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP: {
            // A button-up without this window's capture belongs to a press that started elsewhere
            // and is ignored.
            if (GetCapture() != window) return 0;
            ReleaseCapture();
            RECT area{};
            GetClientRect(window, &area);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // A click counts only when released inside the client area, so dragging out before
            // releasing cancels it.
            if (picture != nullptr && PtInRect(&area, at)) picture->click();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The link label: its text underlined in the link colours; a press reaches the model as
// lblURL's MouseDown with the button that went down.
LRESULT CALLBACK MainWindow::linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* child = windowObject<Child>(window, message, lParam);
    if (child == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    MainWindow& view = *child->view;
    auto* link = dynamic_cast<UrlLink*>(child->control);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            paintWindow(window, message, wParam, [&](HDC dc) {
                RECT area{};
                GetClientRect(window, &area);
                if (link != nullptr) {
                    // Text is drawn transparently over the filled back colour, on one line, with &
                    // shown as it is.
                    FillRect(dc, &area, view.brush(toColorRef(link->backColour())));
                    const HGDIOBJ old = SelectObject(dc, view.font(link->bold(), true));
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, toColorRef(link->foreColour()));
                    DrawTextA(dc, link->text().c_str(), static_cast<int>(link->text().size()),
                              &area, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
                    SelectObject(dc, old);
                }
            });
            return 0;
        case WM_SETCURSOR:
            if (view.setCursor(window)) return TRUE;
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            if (link == nullptr) return 0;
            // The same button numbers as the picture's mask; unlike the picture, the shift mask
            // has no Alt bit.
            const int button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
            const int shift = (wParam & MK_SHIFT ? 1 : 0) | (wParam & MK_CONTROL ? 2 : 0);
            link->mouseDown(button, shift,
                            static_cast<float>(GET_X_LPARAM(lParam) * view.twipsPerPixelX()),
                            static_cast<float>(GET_Y_LPARAM(lParam) * view.twipsPerPixelY()));
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

// The largest height, from `largest` pixels down, of `face` at which `text` fits `width`.
HFONT fittedFont(HDC dc, const std::string& text, int largest, int width, bool bold) {
    constexpr int kSmallest = 7;
    // Tries each height from largest downward and deletes each font that is too wide; the caller
    // owns the returned font and must delete it. With largest 11 and a text that first fits at 9,
    // heights 11, 10 and 9 are tried.
    for (int height = largest; height >= kSmallest; --height) {
        const HFONT font =
            CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, kFontFace);
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        // At kSmallest the font is returned even when the text is still too wide.
        if (size.cx <= width || height == kSmallest) return font;
        DeleteObject(font);
    }
    // Reached only when largest is below kSmallest.
    return nullptr;
}

}  // namespace

// The password hint: asks for the password in the field beside it, shows the default
// password in large letters and a small close mark. A click anywhere on it is the
// picture's click.
LRESULT CALLBACK MainWindow::hintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every message other than painting goes through pictureProc, so clicks, the cursor and mouse
    // moves behave as the picture's.
    if (message != WM_PAINT && message != WM_PRINTCLIENT)
        return pictureProc(window, message, wParam, lParam);
    const auto* child = reinterpret_cast<const Child*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    paintWindow(window, message, wParam,
                [&](HDC dc) { child->view->paintHint(window, dc, child->icon); });
    return 0;
}

void MainWindow::paintHint(HWND window, HDC dc, HICON closeMark) {
    RECT area{};
    GetClientRect(window, &area);
    // Button face first, so the corners outside the rounded rectangle show the face colour.
    FillRect(dc, &area, brush(GetSysColor(COLOR_BTNFACE)));

    const HPEN border = CreatePen(PS_SOLID, 1, toColorRef(layout::kHintBorder));
    const HGDIOBJ oldPen = SelectObject(dc, border);
    const HGDIOBJ oldBrush = SelectObject(dc, brush(toColorRef(layout::kHintFill)));
    // Outlined with the border pen and filled with the hint fill, corners rounded by a 6 by 6
    // ellipse.
    RoundRect(dc, 0, 0, area.right, area.bottom, 6, 6);

    // A pointer towards the password field on the left.
    const int middle = area.bottom / 2;
    // Tip at x 4, base at x 10, 12 pixels high around the middle: for a hint 40 high the points
    // are (4, 20), (10, 14) and (10, 26).
    const POINT pointer[] = {{4, middle}, {10, middle - 6}, {10, middle + 6}};
    // NULL_PEN leaves the pointer without an outline.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, brush(toColorRef(layout::kHintPointer)));
    Polygon(dc, pointer, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The old pen is selected back before the new one is deleted, as a pen still selected into a
    // DC must not be deleted.
    DeleteObject(border);

    // The 12-pixel close mark sits 3 pixels from the right and top: for a hint 200 wide it starts
    // at x 185.
    const int closeLeft = area.right - 12 - 3;
    DrawIconEx(dc, closeLeft, 3, closeMark, 12, 12, 0, nullptr, DI_NORMAL);

    constexpr int kTextLeft = 15;
    SetBkMode(dc, TRANSPARENT);
    const std::string request = layout::kPasswordRequest;
    // The request fits between kTextLeft and 3 pixels before the close mark, from 11 pixels down:
    // 185 - 3 - 15 = 167 pixels for a hint 200 wide.
    const HFONT small = fittedFont(dc, request, 11, closeLeft - 3 - kTextLeft, false);
    HGDIOBJ oldFont = SelectObject(dc, small);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SetTextColor(dc, toColorRef(layout::kHintRequest));
    // The request row is as tall as its font, so the password begins right below it.
    RECT requestArea{kTextLeft, 2, closeLeft - 3, 2 + metrics.tmHeight};
    DrawTextA(dc, request.c_str(), static_cast<int>(request.size()), &requestArea,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);

    const int passwordTop = requestArea.bottom;
    const std::string& password = form_.PIC_PASSWORD.tag();
    const HFONT large =
        fittedFont(dc, password, std::max(static_cast<int>(area.bottom) - passwordTop - 6, 9),
                   area.right - kTextLeft - 8, true);
    SelectObject(dc, large);
    SetTextColor(dc, toColorRef(layout::kHintPassword));
    RECT passwordArea{kTextLeft, passwordTop, area.right - 8, area.bottom - 2};
    DrawTextA(dc, password.c_str(), static_cast<int>(password.size()), &passwordArea,
              DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    // The hint's own fonts are deleted only after the DC's original font is selected back.
    SelectObject(dc, oldFont);
    DeleteObject(small);
    DeleteObject(large);
}

// Text boxes: the focus moving between fields and a click into a field.
LRESULT CALLBACK MainWindow::textBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data) {
    // The subclass data carries the MainWindow; the Child is found through it.
    auto* view = reinterpret_cast<MainWindow*>(data);
    Child* child = view->childOf(window);
    auto* box = child != nullptr ? dynamic_cast<TextBox*>(child->control) : nullptr;
    // Controls that are not text boxes pass straight to the next procedure.
    if (box == nullptr) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
        case WM_SETFOCUS: {
            // The edit control takes focus first, then fieldFocus learns of it; wParam is the
            // window that lost the focus.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            view->fieldFocus(*box, window, true, reinterpret_cast<HWND>(wParam));
            return result;
        }
        case WM_KILLFOCUS: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            // Here wParam is the window that receives the focus, null if there is none.
            view->fieldFocus(*box, window, false, reinterpret_cast<HWND>(wParam));
            return result;
        }
        case WM_LBUTTONUP: {
            // The edit control handles the button-up first; the model's click follows only when
            // the release is inside the box.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            RECT area{};
            GetClientRect(window, &area);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (PtInRect(&area, at)) box->click();
            return result;
        }
        default:
            return DefSubclassProc(window, message, wParam, lParam);
    }
}

}  // namespace orvo::platform::win32
