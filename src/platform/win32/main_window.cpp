/*
 * Builds the Win32 window for the F_MAIN model and keeps it in step with the model. Each child
 * window gets a Child record in children_, keyed by HWND, holding its model control, icon,
 * hand-pointer flag and command callback. windows_ maps model controls back to their windows.
 * Model changes arrive through each control's `changed` signal and go to applyCommon plus a
 * per-kind apply function. User input arrives as WM_COMMAND through sharedMessage to
 * Child::command, which updates the model; settingText_ stops the program's own text from coming
 * back as input. Brushes, fonts and icons are cached and freed in the destructor. Places are in
 * twips and are converted with the screen DPI.
 */
#include "platform/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/resource_ids.h"
#include "platform/win32/window_object.h"

namespace orvo::platform::win32 {

namespace {

// Window class names registered in registerClasses and used when the windows are created.
constexpr const char* kWindowClass = "OrvoMainWindow";
constexpr const char* kOwnerClass = "OrvoOwner";
constexpr const char* kContainerClass = "OrvoContainer";
constexpr const char* kPictureClass = "OrvoPicture";
constexpr const char* kLinkClass = "OrvoLink";
constexpr const char* kHintClass = "OrvoPasswordHint";

// The window's font: the dialog font of the system (Microsoft Sans Serif on Windows,
// Tahoma under Wine), at most 8 points, and smaller where the longest field caption would
// not fit the width the window gives it (layout::kCaptionWidth).
constexpr int kFontPoints = 8;

// There is a caption but no WS_SYSMENU or sizing border, so the title bar has no system buttons
// and the user cannot resize the window. WS_CLIPCHILDREN keeps the window's own painting off its
// controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
// WS_EX_APPWINDOW puts the window on the taskbar even though owner_ owns it. WS_EX_CONTROLPARENT
// lets Tab move into the controls held by containers.
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// Fixed texts such as the captions in front of the fields.
constexpr Colour kFixedTextColour = colours::windowText;

}  // namespace

COLORREF toColorRef(Colour colour) {
    // The grey of the classic window face, fixed in the design where a control was meant to
    // blend with the window: here it is this desktop's window face.
    if (colour == colours::linkBackground) return GetSysColor(COLOR_BTNFACE);
    // A system colour is looked up by its index; any other colour is used as its raw value.
    if (colour.isSystem()) return GetSysColor(colour.systemIndex());
    return colour.value;  // 0x00BBGGRR, the layout of COLORREF
}

// ---- Construction ----------------------------------------------------------------------

void MainWindow::registerClasses() {
    // The static flag makes registration happen once per process, however many MainWindows are
    // built.
    static bool registered = false;
    if (registered) return;
    registered = true;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    auto registerClass = [instance](const char* name, WNDPROC procedure, HCURSOR cursor,
                                    HBRUSH background, HICON icon) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = cursor;
        windowClass.hbrBackground = background;
        windowClass.hIcon = icon;
        windowClass.lpszClassName = name;
        RegisterClassExA(&windowClass);
    };
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // COLOR_BTNFACE + 1 is the Win32 convention for using a system colour as a class brush. Only
    // the main window class gets a background brush.
    const auto face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    const HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ORVO_TRAY));
    registerClass(kWindowClass, &MainWindow::windowProc, arrow, face, icon);
    // The owner class has no behaviour of its own: the owner window is never shown.
    registerClass(kOwnerClass, DefWindowProcA, arrow, nullptr, icon);
    registerClass(kContainerClass, &MainWindow::containerProc, arrow, nullptr, nullptr);
    registerClass(kPictureClass, &MainWindow::pictureProc, arrow, nullptr, nullptr);
    registerClass(kLinkClass, &MainWindow::linkProc, arrow, nullptr, nullptr);
    registerClass(kHintClass, &MainWindow::hintProc, arrow, nullptr, nullptr);
}

// The DPI must be read before fittedFontHeight, which converts twips with it. The owner must exist
// before the main window, which it owns. `this` goes in as the creation parameter.
MainWindow::MainWindow(F_MAIN& form) : form_(form) {
    INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    registerClasses();

    const HDC screen = GetDC(nullptr);
    dpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    fontHeight_ = fittedFontHeight();

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    owner_ = CreateWindowExA(0, kOwnerClass, form_.caption().c_str(), WS_OVERLAPPED, 0, 0, 0, 0,
                             nullptr, nullptr, instance, nullptr);
    window_ = CreateWindowExA(kWindowExStyle, kWindowClass, form_.caption().c_str(), kWindowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, pixelsX(form_.width()),
                              pixelsY(form_.height()), owner_, nullptr, instance, this);
    // Without a window its controls cannot be made either; the program reports and ends.
    if (window_ == nullptr) {
        creationError_ = GetLastError();
        // A failure that leaves no error code still records a nonzero one, so creationError_ set
        // to anything but 0 means failure.
        if (creationError_ == 0) creationError_ = ERROR_INVALID_WINDOW_HANDLE;
        return;
    }
    // Both icons are kept in icons_ and destroyed with the window object.
    bigIcon_ = loadIcon(IDI_ORVO_TRAY, GetSystemMetrics(SM_CXICON));
    smallIcon_ = loadIcon(IDI_ORVO_TRAY, GetSystemMetrics(SM_CXSMICON));
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // A single tooltip control serves every bound control. It is made before buildWindow, because
    // bind adds tools to it.
    toolTips_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    // A maximum width also lets tips wrap onto several lines; 6000 twips is 400 pixels at 96 dpi.
    SendMessageA(toolTips_, TTM_SETMAXTIPWIDTH, 0, pixelsX(6000));

    buildWindow();

    // Maps the form itself to the main window, so handleOf works for the form too.
    windows_[&form_] = window_;
    form_.changed.connect([this](Property property) {
        if (property == Property::Text) SetWindowTextA(window_, form_.caption().c_str());
        if (property == Property::Size) applyFormSize();
    });
    // Applies the model's size once now; later changes arrive through the handler above.
    applyFormSize();
}

MainWindow::~MainWindow() {
    // The user data is cleared before the window is destroyed. Child windows go with their parent;
    // the owner is destroyed afterwards.
    if (window_ != nullptr) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (owner_ != nullptr) DestroyWindow(owner_);
    // GDI objects are freed only after the windows that used them are gone.
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
    for (HFONT font : fonts_) {
        if (font != nullptr) DeleteObject(font);
    }
    for (HICON icon : icons_) DestroyIcon(icon);
}

HWND MainWindow::handleOf(const Control& control) const {
    const auto found = windows_.find(&control);
    // Returns null for a control that was never bound.
    return found == windows_.end() ? nullptr : found->second;
}

void MainWindow::setHourglass(bool hourglass) {
    hourglass_ = hourglass;
    POINT at{};
    GetCursorPos(&at);
    SetCursorPos(at.x, at.y);  // makes Windows ask for the pointer again
    // Sets the hourglass at once as well; afterwards setCursor keeps it for as long as hourglass_
    // holds.
    if (hourglass) SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

// ---- Builders --------------------------------------------------------------------------

HWND MainWindow::createChild(Child child, const char* className, const char* text, DWORD style,
                             DWORD exStyle, HWND parent, Place place) {
    const RECT at = pixels(place);
    // The Child is moved to the heap and its address is passed as the creation parameter. Each
    // window gets the next id from nextId_.
    auto owned = std::make_unique<Child>(std::move(child));
    owned->view = this;
    const HWND window =
        CreateWindowExA(exStyle, className, text, style, at.left, at.top, at.right - at.left,
                        at.bottom - at.top, parent, reinterpret_cast<HMENU>(INT_PTR{nextId_++}),
                        GetModuleHandleA(nullptr), owned.get());
    // If creation fails, the Child is freed when `owned` goes out of scope.
    if (window == nullptr) return nullptr;
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font(false)), FALSE);
    // Stored only once CreateWindowExA has returned, so messages sent during creation cannot find
    // the Child through childOf.
    children_[window] = std::move(owned);
    return window;
}

HWND MainWindow::fixedText(const char* text, HWND parent, Place place, bool bold) {
    const HWND window = createChild(
        Child(), WC_STATICA, text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, parent, place);
    // The bold font replaces the regular one set in createChild.
    if (bold) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font(true)), FALSE);
    return window;
}

// A picture bound to no control, such as the lock before the password field.
HWND MainWindow::fixedPicture(int icon, HWND parent, Place place) {
    // The icon is loaded at the place's width in pixels.
    return createChild(Child(nullptr, loadIcon(icon, pixelsX(place.width))), kPictureClass, "",
                       WS_CHILD | WS_VISIBLE, 0, parent, place);
}

// An etched line across the window.
HWND MainWindow::separator(HWND parent, Place place) {
    return createChild(Child(), WC_STATICA, "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, parent,
                       place);
}

// A window that holds other controls: the settings part, a frame or an option group.
// It passes its children's notifications on to the main window.
HWND MainWindow::container(Control* control, const std::string& caption, HWND parent, Place place) {
    // The container's Child holds the model control (if any) and the caption.
    Child child(control, nullptr, false, caption);
    return createChild(std::move(child), kContainerClass, "",
                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, place);
}

HWND MainWindow::frame(Frame& frame, HWND parent, Place place) {
    const HWND window = container(&frame, frame.caption, parent, place);
    bind(frame, window);
    return window;
}

HWND MainWindow::textBox(TextBox& box, HWND parent, Place place) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    // A masked box shows '*' for each character typed.
    if (box.masked) style |= ES_PASSWORD;
    const HWND edit =
        createChild(Child(&box), WC_EDITA, "", style, WS_EX_CLIENTEDGE, parent, place);
    if (box.masked) SendMessageA(edit, EM_SETPASSWORDCHAR, '*', 0);
    // Limits typing only; the program's own text is shown in full.
    if (box.maxLength > 0) SendMessageA(edit, EM_LIMITTEXT, box.maxLength, 0);
    // The subclass has id 1 and carries `this` as its reference data.
    SetWindowSubclass(edit, &MainWindow::textBoxProc, 1, reinterpret_cast<DWORD_PTR>(this));

    // On each EN_CHANGE, reads the edit's whole text into the model. The change is skipped while
    // settingText_ is set, so the program's own text does not come back as input. `box` is held by
    // reference and must outlive the window.
    childOf(edit)->command = [this, &box, edit](WORD code) {
        if (code != EN_CHANGE || settingText_) return;
        const int length = GetWindowTextLengthA(edit);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        GetWindowTextA(edit, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        box.setText(std::move(text));
    };
    // A model text change reaches the edit through setWindowText, which raises the guard above.
    bind(box, edit, [this, &box, edit](Property property) {
        if (property == Property::Text) setWindowText(edit, box.text());
    });
    return edit;
}

HWND MainWindow::label(Label& label, HWND parent, Place place, DWORD alignment, DWORD exStyle) {
    // SS_NOTIFY: the label takes the mouse, so that its tool tip shows.
    const HWND window = createChild(Child(&label), WC_STATICA, "",
                                    WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_NOTIFY | alignment,
                                    exStyle, parent, place);
    bind(label, window, [this, &label, window](Property property) {
        if (property == Property::Text) setWindowText(window, label.caption());
    });
    return window;
}

// A status word: a sunken panel with the word in its middle.
HWND MainWindow::statusWord(Label& word, HWND parent, Place place) {
    return label(word, parent, place, SS_CENTER | SS_CENTERIMAGE, WS_EX_STATICEDGE);
}

// A note at the right of its place that shows only while its caption says something; a
// click on it is its click, with the hand pointer over it.
HWND MainWindow::note(Label& note, HWND parent, Place place) {
    // STN_CLICKED reaches the command only because label sets SS_NOTIFY.
    const HWND window = label(note, parent, place, SS_RIGHT | SS_CENTERIMAGE);
    Child* child = childOf(window);
    child->handPointer = true;
    child->command = [&note](WORD code) {
        if (code == STN_CLICKED) note.click();
    };
    auto show = [&note, window] {
        // An empty caption hides the note even while the model says it is visible.
        ShowWindow(window, note.visible() && !note.caption().empty() ? SW_SHOWNA : SW_HIDE);
    };
    show();
    // This handler runs alongside the one bind connected in label; it answers Text and Visible by
    // applying both conditions.
    note.changed.connect([show](Property property) {
        if (property == Property::Text || property == Property::Visible) show();
    });
    return window;
}

HWND MainWindow::button(Button& button, HWND parent, Place place) {
    const HWND window =
        createChild(Child(&button), WC_BUTTONA, button.caption.c_str(),
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, parent, place);
    // A disabled button raises nothing, however the click reached it.
    childOf(window)->command = [&button, window](WORD code) {
        // Checks the window's own enabled state, so a click that reaches a disabled button does
        // nothing.
        if (code == BN_CLICKED && IsWindowEnabled(window)) button.click();
    };
    bind(button, window);
    return window;
}

HWND MainWindow::pictureButton(Button& button, int icon, HWND parent, Place place) {
    const HWND window = this->button(button, parent, place);
    // BS_ICON is added after creation; the icon is sized to layout::kButtonIcon twips.
    SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) | BS_ICON);
    SendMessageA(window, BM_SETIMAGE, IMAGE_ICON,
                 reinterpret_cast<LPARAM>(loadIcon(icon, pixelsX(layout::kButtonIcon))));
    return window;
}

// Ticked, not ticked or greyed as the model holds it; a click asks the model to change.
HWND MainWindow::checkBox(CheckBox& box, HWND parent, Place place) {
    const HWND window =
        createChild(Child(&box), WC_BUTTONA, box.caption.c_str(),
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_3STATE, 0, parent, place);
    auto show = [&box, window] {
        // The value maps as 0 to unchecked, 1 to checked, and any other value to greyed.
        const WPARAM state = box.value() == 0   ? BST_UNCHECKED
                             : box.value() == 1 ? BST_CHECKED
                                                : BST_INDETERMINATE;
        SendMessageA(window, BM_SETCHECK, state, 0);
    };
    childOf(window)->command = [&box, show](WORD code) {
        if (code != BN_CLICKED) return;
        // A click on a ticked box asks for 0; a click on an unticked or greyed box asks for 1.
        // Then `show` displays whatever value the model kept.
        box.setValue(box.value() == 1 ? 0 : 1);
        show();
    };
    bind(box, window, [show](Property property) {
        if (property == Property::Value) show();
    });
    return window;
}

HWND MainWindow::optionGroup(OptionGroup& group, HWND parent, Place place) {
    const HWND window = container(&group, group.frameCaption, parent, place);
    const int count = static_cast<int>(group.captions.size());
    // Options are split over two rows: 5 options give 3 in the first row and 2 in the second.
    const int perRow = (count + 1) / 2;
    std::vector<HWND> options;
    for (int index = 0; index < count; ++index) {
        // Only the first option starts the group and takes a tab stop, so the arrow keys move
        // within the group.
        const DWORD first = index == 0 ? WS_GROUP | WS_TABSTOP : 0;
        const Place at = layout::languageOption(index, perRow);
        const HWND option =
            createChild(Child(&group), WC_BUTTONA, group.captions[index].c_str(),
                        WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | first, 0, window, at);
        options.push_back(option);
    }
    // Takes a copy of the handles, since it outlives this function.
    auto show = [&group, options] {
        for (std::size_t index = 0; index < options.size(); ++index) {
            SendMessageA(options[index], BM_SETCHECK, group.isSelected(static_cast<int>(index)), 0);
        }
    };
    for (std::size_t index = 0; index < options.size(); ++index) {
        childOf(options[index])->command = [&group, show, index](WORD code) {
            if (code != BN_CLICKED) return;
            group.click(static_cast<int>(index));
            show();
        };
    }
    bind(group, window, [show](Property property) {
        if (property == Property::Value) show();
    });
    // The button that asks for the words of the other language follows its option.
    if (&group == &form_.SW_LANGUE) {
        const int last = count - 1;
        const HWND other = button(form_.B_SELECT_LANGUAGE_OTHER, window,
                                  layout::otherLanguageButton(last, perRow));
        SetWindowLongPtrA(other, GWL_STYLE, GetWindowLongPtrA(other, GWL_STYLE) | WS_GROUP);
    }
    return window;
}

HWND MainWindow::picture(Picture& picture, int icon, HWND parent, Place place, bool handPointer) {
    // The icon as large as the picture, up to the largest size the resources hold.
    const int size = std::clamp(pixelsX(place.width), 1, 48);
    Child child(&picture, icon != 0 ? loadIcon(icon, size) : nullptr, handPointer);
    const HWND window =
        createChild(std::move(child), kPictureClass, "", WS_CHILD | WS_VISIBLE, 0, parent, place);
    bind(picture, window);
    return window;
}

HWND MainWindow::link(UrlLink& link, HWND parent, Place place) {
    // The hand pointer is on for the link.
    const HWND window = createChild(Child(&link, nullptr, true), kLinkClass, "",
                                    WS_CHILD | WS_VISIBLE, 0, parent, place);
    bind(link, window, [this, &link, window](Property property) {
        if (property != Property::Text) return;
        // The label takes the size of its text.
        const HDC dc = GetDC(window);
        // Measures with the link's font: bold as the model says, always underlined.
        const HGDIOBJ old = SelectObject(dc, font(link.bold(), true));
        SIZE size{};
        GetTextExtentPoint32A(dc, link.text().c_str(), static_cast<int>(link.text().size()), &size);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        // The window is resized to the text's extent, keeping its position and z-order.
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window, nullptr, TRUE);
    });
    return window;
}

// The program places the hint (Position, Size); it lies above the strip's other controls.
HWND MainWindow::passwordHint(Picture& picture) {
    // The hint takes its place from the picture's current values and is parented to the main
    // window rather than to a container.
    const Place place{picture.left(), picture.top(), picture.width(), picture.height()};
    Child child(&picture, loadIcon(IDI_ORVO_CLOSE_MARK, 12), true);
    // It is created without WS_VISIBLE, so it stays hidden until the Visible property shows it.
    const HWND window = createChild(std::move(child), kHintClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0,
                                    window_, place);
    // Raised to the top on creation and again on each move, so it stays above its siblings.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    bind(picture, window, [this, &picture, window](Property property) {
        // A Tag change only repaints the hint; a change of Position or Size places it again.
        if (property == Property::Tag) InvalidateRect(window, nullptr, TRUE);
        if (property != Property::Position && property != Property::Size) return;
        const RECT at = pixels({picture.left(), picture.top(), picture.width(), picture.height()});
        SetWindowPos(window, HWND_TOP, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOACTIVATE);
    });
    return window;
}

// ---- Binding ---------------------------------------------------------------------------

void MainWindow::bind(Control& control, HWND window, std::function<void(Property)> apply) {
    // The tool is keyed by the window's handle (TTF_IDISHWND) and registered with an empty text;
    // TTF_SUBCLASS lets the tooltip see the control's mouse messages.
    windows_[&control] = window;
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(window);
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = const_cast<char*>("");
    SendMessageA(toolTips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));

    // `apply` is moved into the handler. Both `control` and `this` are held by reference, so both
    // must outlive the window.
    auto update = [this, &control, window, apply = std::move(apply)](Property property) {
        applyCommon(control, window, property);
        if (apply) apply(property);
    };
    // Applies all ten properties once, so the new window matches the model before any change
    // arrives.
    for (Property property : {Property::Text, Property::Value, Property::Visible, Property::Enabled,
                              Property::BackColour, Property::ForeColour, Property::Font,
                              Property::ToolTip, Property::Position, Property::Size}) {
        update(property);
    }
    control.changed.connect(std::move(update));
}

void MainWindow::applyCommon(const Control& control, HWND window, Property property) {
    // Text, Value, Position, Size and Tag fall through to `default` here; the per-kind apply
    // functions handle them.
    switch (property) {
        case Property::Visible:
            ShowWindow(window, control.visible() ? SW_SHOWNA : SW_HIDE);
            break;
        case Property::Enabled:
            // EnableWindow takes the model's enabled state directly.
            EnableWindow(window, control.enabled());
            break;
        case Property::BackColour:
        case Property::ForeColour:
            // Colours are read when the control next paints, in controlColours or in
            // WM_ERASEBKGND, so a repaint is enough.
            InvalidateRect(window, nullptr, TRUE);
            break;
        case Property::Font:
            SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font(control.bold())), TRUE);
            break;
        case Property::ToolTip: {
            TTTOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            // The parent and handle must match the pair used when bind registered the tool, or the
            // tooltip control finds no tool to update.
            tool.hwnd = GetParent(window);
            tool.uId = reinterpret_cast<UINT_PTR>(window);
            tool.lpszText = const_cast<char*>(control.toolTip().c_str());
            SendMessageA(toolTips_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
            break;
        }
        default:
            break;
    }
}

void MainWindow::applyFormSize() {
    SetWindowPos(window_, nullptr, 0, 0, pixelsX(form_.width()), pixelsY(form_.height()),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Out of sight, the settings take no keyboard focus either: Tab from the password
    // field must not reach them while they are closed.
    ShowWindow(settings_, form_.height() > kHeightSettingsClosed ? SW_SHOWNA : SW_HIDE);
}

// The program's own text reaches the window without coming back as the user's input.
void MainWindow::setWindowText(HWND window, const std::string& text) {
    const int length = GetWindowTextLengthA(window);
    std::string shown(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(window, shown.data(), length + 1);
    shown.resize(static_cast<std::size_t>(length));
    // An equal text is skipped, which raises no EN_CHANGE.
    if (shown == text) return;
    // EN_CHANGE is sent during SetWindowTextA itself, so the flag is set only around the call.
    settingText_ = true;
    SetWindowTextA(window, text.c_str());
    settingText_ = false;
}

// The model hears of the focus moving between the window's fields, not of the window
// losing and regaining the activation.
void MainWindow::fieldFocus(TextBox& box, HWND field, bool gained, HWND other) {
    if (gained) {
        // Focus coming back to the field that already had it is not reported again; this happens
        // when the window is activated again.
        if (focused_ == field) return;
        focused_ = field;
        box.gotFocus();
        return;
    }
    // A loss is reported only when the focus moves to the main window or one of its descendants.
    // If it goes to another program, focused_ keeps the field, so the later return is not reported
    // as a gain.
    const bool staysInWindow = other != nullptr && (other == window_ || IsChild(window_, other));
    if (!staysInWindow || focused_ != field) return;
    focused_ = nullptr;
    box.lostFocus();
}

// ---- Messages --------------------------------------------------------------------------

MainWindow::Child* MainWindow::childOf(HWND window) const {
    const auto found = children_.find(window);
    return found == children_.end() ? nullptr : found->second.get();
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowObject<MainWindow>(window, message, lParam);
    // Messages for a window with no object, or for any window other than window_, go to the
    // default procedure.
    if (self == nullptr || self->window_ != window)
        return DefWindowProcA(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (sharedMessage(window_, message, wParam, lParam, result)) return result;
    switch (message) {
        // WM_CLOSE is not passed on, so the window is not destroyed here; onUnload decides what
        // happens.
        case WM_CLOSE:
            if (onUnload) onUnload();
            return 0;
        case WM_ENDSESSION:
            // wParam is TRUE only when the session really ends.
            if (wParam && onUnload) onUnload();
            return 0;
        default:
            return DefWindowProcA(window_, message, wParam, lParam);
    }
}

bool MainWindow::sharedMessage(HWND from, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result) {
    switch (message) {
        case WM_COMMAND: {
            // lParam is the control's handle. Menu and accelerator commands carry null, find no
            // Child, and return false.
            Child* child = childOf(reinterpret_cast<HWND>(lParam));
            if (child == nullptr || !child->command) return false;
            child->command(HIWORD(wParam));
            result = 0;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            result = controlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            return true;
        case WM_SETCURSOR:
            // wParam is the window under the pointer; returning false leaves the default cursor.
            if (!setCursor(reinterpret_cast<HWND>(wParam))) return false;
            result = TRUE;
            return true;
        case WM_ERASEBKGND: {
            // The main window erases with its class brush. Containers fill with their model's
            // background colour, or the button face when they have no model.
            if (from == window_) return false;
            RECT area{};
            GetClientRect(from, &area);
            const Child* child = childOf(from);
            const Colour back =
                child && child->control ? child->control->backColour() : colours::buttonFace;
            FillRect(reinterpret_cast<HDC>(wParam), &area, brush(toColorRef(back)));
            result = TRUE;
            return true;
        }
        default:
            return false;
    }
}

// Text and background of a control as the model holds them; a fixed text takes the
// background of the container it sits in.
LRESULT MainWindow::controlColours(HDC dc, HWND control) {
    const Child* child = childOf(control);
    const Control* model = child != nullptr ? child->control : nullptr;
    // Fixed texts, which have no model, and the option buttons take their container's background
    // and the fixed text colour.
    if (model == nullptr || dynamic_cast<const OptionGroup*>(model) != nullptr) {
        const Child* parent = childOf(GetParent(control));
        model = parent != nullptr ? parent->control : nullptr;
        const Colour back = model != nullptr ? model->backColour() : colours::buttonFace;
        SetTextColor(dc, toColorRef(kFixedTextColour));
        SetBkColor(dc, toColorRef(back));
        return reinterpret_cast<LRESULT>(brush(toColorRef(back)));
    }
    // A disabled control keeps the system's grey text, because its text colour is not set.
    if (IsWindowEnabled(control)) SetTextColor(dc, toColorRef(model->foreColour()));
    SetBkColor(dc, toColorRef(model->backColour()));
    // The brush comes from the cache and stays owned by this object, not by the control.
    return reinterpret_cast<LRESULT>(brush(toColorRef(model->backColour())));
}

bool MainWindow::setCursor(HWND over) {
    if (hourglass_) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return true;
    }
    const Child* child = childOf(over);
    if (child == nullptr || !child->handPointer) return false;
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    return true;
}

// ---- Resources -------------------------------------------------------------------------

HBRUSH MainWindow::brush(COLORREF colour) {
    auto& found = brushes_[colour];
    // Creates one brush per colour, which lives until the destructor.
    if (found == nullptr) found = CreateSolidBrush(colour);
    return found;
}

HFONT MainWindow::font(bool bold, bool underline) {
    // Four cached fonts: the index adds 1 for bold and 2 for underline, so bold and underlined is
    // slot 3.
    HFONT& found = fonts_[(bold ? 1 : 0) + (underline ? 2 : 0)];
    if (found == nullptr) found = makeFont(fontHeight_, bold, underline);
    return found;
}

HFONT MainWindow::makeFont(int height, bool bold, bool underline) const {
    // A negative height asks for that character height in pixels, without internal leading.
    return CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, kFontFace);
}

// The largest height up to the design size at which the longest caption fits its place.
int MainWindow::fittedFontHeight() const {
    const HDC screen = GetDC(nullptr);
    // At 96 dpi, 8 points gives MulDiv(8, 96, 72) = 11 pixels, and the loop tries 11 down to 6. If
    // none fits, the loop ends at largest / 2 = 5, which is returned without a test.
    const int largest = MulDiv(kFontPoints, dpiY_, 72);
    int height = largest;
    for (; height > largest / 2; --height) {
        const HFONT candidate = makeFont(height, false, false);
        const HGDIOBJ old = SelectObject(screen, candidate);
        SIZE size{};
        GetTextExtentPoint32A(screen, layout::kLongestCaption,
                              static_cast<int>(std::strlen(layout::kLongestCaption)), &size);
        SelectObject(screen, old);
        DeleteObject(candidate);
        // The first height whose longest caption fits layout::kCaptionWidth stops the search.
        if (size.cx <= pixelsX(layout::kCaptionWidth)) break;
    }
    ReleaseDC(nullptr, screen);
    return height;
}

HICON MainWindow::loadIcon(int id, int size) {
    // LoadImageA loads the icon at the requested size. Each icon loaded is kept for DestroyIcon; a
    // missing one returns null.
    const auto icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                                    IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon != nullptr) icons_.push_back(icon);
    return icon;
}

int MainWindow::pixelsX(int twips) const {
    // 1440 twips per inch: 1440 twips at 96 dpi gives 96 pixels. MulDiv rounds the result.
    return MulDiv(twips, dpiX_, 1440);
}

int MainWindow::pixelsY(int twips) const {
    return MulDiv(twips, dpiY_, 1440);
}

RECT MainWindow::pixels(Place place) const {
    const int left = pixelsX(place.left);
    const int top = pixelsY(place.top);
    // Right and bottom come from converting the width and height separately, so a control's size
    // does not depend on how its position rounds.
    return {left, top, left + pixelsX(place.width), top + pixelsY(place.height)};
}

}  // namespace orvo::platform::win32
