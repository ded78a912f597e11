// The native window of F_MAIN and its services: the model reaches the controls, the
// user's input reaches the model, the two heights, the colours, the task list and the
// dialogs. Screenshots of the window land in the build's screenshots folder for review.

#include "platform/win32/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "case_names.h"
#include "platform/tray_marks.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_window_services.h"
#include "screenshot.h"

namespace orvo::platform::win32 {
namespace {

constexpr const char* kDefaultPassword = "QZK.MARVELTOFNIGHT.JXU";

// Reads at most 511 characters of the window's text into a zeroed buffer, so a longer caption
// comes back cut short, and a window whose text cannot be read gives an empty string.
std::string textOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Runs `action` from inside the next modal wait: a timer fires while the dialog's own
// message loop runs, until the action finds its dialog; after a few seconds it gives up
// and cancels the dialogs of the thread, so that a failing test cannot hang.
std::function<bool()> pendingAction;
// The tick count after which runPendingAction stops retrying. It is set by whileModal to five
// seconds past the moment of the call.
DWORD actionDeadline = 0;
// A thread timer callback, so it runs from whichever message loop is dispatching at the time,
// including a dialog's own modal loop. `now` is the tick count passed in by the timer. At 20 ms a
// turn, the action gets about 250 tries before the deadline. The timer is stopped on success or on
// timeout. The action is cleared so that a later whileModal starts afresh.
void CALLBACK runPendingAction(HWND, UINT, UINT_PTR timer, DWORD now) {
    const bool done = pendingAction && pendingAction();
    if (!done && now < actionDeadline) return;
    KillTimer(nullptr, timer);
    pendingAction = {};
    if (done) return;
    // The failure is recorded first. Then IDCANCEL goes to every top-level window of this thread,
    // so that any open dialog ends its modal loop and the blocked call under test returns.
    ADD_FAILURE() << "no dialog to act on";
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        },
        0);
}
// Must be called before the call that opens the modal dialog, because the timer only fires once
// that call is blocked in its own loop. Only one action can wait at a time: a second call replaces
// the first.
void whileModal(std::function<bool()> action) {
    pendingAction = std::move(action);
    actionDeadline = GetTickCount() + 5000;
    SetTimer(nullptr, 0, 20, &runPendingAction);
}

// The top-level window of this thread with that caption.
HWND dialogTitled(const std::string& title) {
    struct Search {
        std::string title;
        HWND found = nullptr;
    } search{title};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (textOf(window) != s->title) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The members are built in declaration order: the form, then the view over it, then the services
// over the view. Reordering them would hand a view or services an object not yet constructed.
class MainWindowTest : public testing::Test {
  protected:
    F_MAIN form;
    MainWindow view{form};
    // The window services under test, built over the view. Most tests reach show, hide, focus and
    // the dialogs only through this object.
    Win32WindowServices services{view, "orvo-dde-excel"};

    HWND window(const Control& control) const { return view.handleOf(control); }
    // The height of the whole window, frame and caption included, in pixels. Tests compare it with
    // the model's height in twips.
    int outerHeight() const {
        RECT frame{};
        GetWindowRect(view.handle(), &frame);
        return frame.bottom - frame.top;
    }
    // The tool tip that the window shows over a control.
    std::string toolTipOf(const Control& control) const {
        // Walks every top-level tooltip window until it finds the one owned by the main window.
        // The tool is looked up by the control's parent window with the control's own handle as
        // its id.
        HWND toolTips = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr);
        while (toolTips != nullptr && GetWindow(toolTips, GW_OWNER) != view.handle()) {
            toolTips = FindWindowExA(nullptr, toolTips, TOOLTIPS_CLASSA, nullptr);
        }
        char tip[256] = {};
        TTTOOLINFOA tool{};
        // The V2 size matches the older TTTOOLINFOA layout, so the query does not depend on which
        // common-controls version answers it.
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = GetParent(window(control));
        tool.uId = reinterpret_cast<UINT_PTR>(window(control));
        tool.lpszText = tip;
        // With no tooltip window found, the zeroed buffer comes back as an empty string.
        if (toolTips != nullptr)
            SendMessageA(toolTips, TTM_GETTEXTA, sizeof tip, reinterpret_cast<LPARAM>(&tool));
        return tip;
    }
    void type(const Control& field, const std::string& text) {
        // Sends one WM_CHAR per byte, as typing would. The cast through unsigned char keeps bytes
        // above 127 from turning into negative key codes.
        for (char c : text) SendMessageA(window(field), WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    // Opening the settings is done through the model: resizing the form to the open height is what
    // makes the view show the settings area.
    void openSettings() { form.resize(form.width(), kHeightSettingsOpen); }
    // Where a control's window sits in the client area of the main window.
    RECT placeOf(const Control& control) const {
        // The result is in client coordinates of the main window, whatever container the control
        // sits in.
        RECT area{};
        GetWindowRect(window(control), &area);
        // Passing two points converts both corners of the screen rectangle in one call.
        MapWindowPoints(nullptr, view.handle(), reinterpret_cast<POINT*>(&area), 2);
        return area;
    }
    // The main window's child window with that text.
    HWND childWithText(const std::string& text) const {
        // Matches the whole text exactly. EnumChildWindows also visits grandchildren, so controls
        // inside frames are found too.
        struct Search {
            std::string text;
            HWND found = nullptr;
        } search{text, nullptr};
        EnumChildWindows(
            view.handle(),
            [](HWND child, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                if (textOf(child) != s->text) return TRUE;
                s->found = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
};

// Each model setter is checked against the native window right after it is called, with no message
// pumping in between. The view must therefore update the control at once.
TEST_F(MainWindowTest, ModelChangesReachTheirControls) {
    form.INP_EXCEL_SHEET.setText("Feuil1");
    EXPECT_EQ(textOf(window(form.INP_EXCEL_SHEET)), "Feuil1");
    form.AFF_TCP_STATUS.setCaption("LISTEN");
    EXPECT_EQ(textOf(window(form.AFF_TCP_STATUS)), "LISTEN");
    form.setCaption(std::string(kDesignCaption) + "_Line2");
    // The window shows the design caption with the appended suffix, exactly as set.
    EXPECT_EQ(textOf(view.handle()), "Orvo DDE Excel (plugin)   Version: 1.0Q_Line2");

    EXPECT_FALSE(IsWindowEnabled(window(form.B_TST_ORVO)));
    form.B_TST_ORVO.setEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(window(form.B_TST_ORVO)));

    EXPECT_EQ(GetWindowLongPtrA(window(form.FR_ERROR), GWL_STYLE) & WS_VISIBLE, 0);
    form.FR_ERROR.setVisible(true);
    EXPECT_NE(GetWindowLongPtrA(window(form.FR_ERROR), GWL_STYLE) & WS_VISIBLE, 0);

    form.SW_ADD_DATE.setValue(0);
    // Value 0 shows unchecked. The next step shows that value 2 maps to the indeterminate state.
    EXPECT_EQ(SendMessageA(window(form.SW_ADD_DATE), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    form.SW_NO_DATA.setValue(2);
    EXPECT_EQ(SendMessageA(window(form.SW_NO_DATA), BM_GETCHECK, 0, 0), BST_INDETERMINATE);

    form.AFF_TCP_STATUS.setToolTip("TCP CONNECTION OK");
    EXPECT_EQ(toolTipOf(form.AFF_TCP_STATUS), "TCP CONNECTION OK");
}

// The option group is a container window whose radio-button children are the options. Only
// children with the BS_RADIOBUTTON style are counted, so any other child of the group does not
// shift the indexes.
TEST_F(MainWindowTest, OptionGroupShowsTheSelectedOption) {
    const HWND group = window(form.SW_LANGUE);
    form.SW_LANGUE.select(4);
    int checked = -1;
    int index = 0;
    for (HWND option = GetWindow(group, GW_CHILD); option != nullptr;
         option = GetWindow(option, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrA(option, GWL_STYLE) & BS_TYPEMASK) != BS_RADIOBUTTON) continue;
        if (SendMessageA(option, BM_GETCHECK, 0, 0) == BST_CHECKED) checked = index;
        ++index;
    }
    // Six options, and the one with index 4 is the only one checked after select(4).
    EXPECT_EQ(index, 6);
    EXPECT_EQ(checked, 4);
}

// Selecting all before typing makes the three characters replace any earlier text. Each WM_CHAR
// must raise onChange exactly once: 3 keys give 3 changes.
TEST_F(MainWindowTest, TypingInAFieldReachesTheModelOnceEachKey) {
    int changes = 0;
    form.INP_EXCEL_NAME.onChange.connect([&] { ++changes; });
    SendMessageA(window(form.INP_EXCEL_NAME), EM_SETSEL, 0, -1);
    type(form.INP_EXCEL_NAME, "Log");
    EXPECT_EQ(form.INP_EXCEL_NAME.text(), "Log");
    EXPECT_EQ(changes, 3);
}

// The model's own setText raises onChange once, and the window's resulting edit notification must
// not raise a second one.
TEST_F(MainWindowTest, TextSetByTheModelIsShownAndNotSentBack) {
    int changes = 0;
    form.INP_CUR_ROW.onChange.connect([&] { ++changes; });
    // More than the 5 characters the user may type: the program's text is shown in full.
    form.INP_CUR_ROW.setText("123456");
    // Only one change for the program's text: the view's update of the edit control is not
    // reported back.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(textOf(window(form.INP_CUR_ROW)), "123456");
    SendMessageA(window(form.INP_CUR_ROW), EM_SETSEL, 0, -1);
    type(form.INP_CUR_ROW, "1234567");
    // The user's typing is cut at the field's 5-character limit, though the program's text a
    // moment earlier was 6.
    EXPECT_EQ(form.INP_CUR_ROW.text(), "12345");
}

TEST_F(MainWindowTest, ClicksReachTheModel) {
    int resets = 0;
    form.B_IP_RESET.onClick.connect([&] { ++resets; });
    SendMessageA(window(form.B_IP_RESET), BM_CLICK, 0, 0);
    EXPECT_EQ(resets, 1);

    // A disabled button raises nothing.
    int tests = 0;
    form.B_TST_ORVO.onClick.connect([&] { ++tests; });
    SendMessageA(window(form.B_TST_ORVO), BM_CLICK, 0, 0);
    EXPECT_EQ(tests, 0);

    // A check box click toggles its value: 0 to 1 here, and back to 0 on the second click, with
    // the native check state following.
    SendMessageA(window(form.SW_RESET_ON_CONNECT), BM_CLICK, 0, 0);
    EXPECT_EQ(form.SW_RESET_ON_CONNECT.value(), 1);
    EXPECT_EQ(SendMessageA(window(form.SW_RESET_ON_CONNECT), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(window(form.SW_RESET_ON_CONNECT), BM_CLICK, 0, 0);
    EXPECT_EQ(form.SW_RESET_ON_CONNECT.value(), 0);

    std::vector<int> clicked;
    form.SW_LANGUE.onClick.connect([&](int index) { clicked.push_back(index); });
    // The second radio child of the group is the option with index 1.
    const HWND english = GetWindow(GetWindow(window(form.SW_LANGUE), GW_CHILD), GW_HWNDNEXT);
    SendMessageA(english, BM_CLICK, 0, 0);
    // A click on the selected option is its click too: "Other" then asks again for words
    // cancelled before.
    SendMessageA(english, BM_CLICK, 0, 0);
    // Both clicks reach the handler with index 1, though the second changes nothing in the
    // selection.
    EXPECT_EQ(clicked, (std::vector<int>{1, 1}));
    EXPECT_EQ(form.SW_LANGUE.selected(), 1);
    EXPECT_EQ(SendMessageA(english, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// One case of the link test: the mouse message sent and the button number the model must report
// for it.
struct LinkPress {
    UINT message;
    int button;
};

class LinkPressTest : public MainWindowTest, public testing::WithParamInterface<LinkPress> {};

// Each mouse-down message on the link reports its button as a number: left 1, right 2, middle 4.
TEST_P(LinkPressTest, PressOnALinkReportsItsButton) {
    int button = 0;
    form.LNK_MANUAL.onMouseDown.connect([&](int pressed, int, float, float) { button = pressed; });
    SendMessageA(window(form.LNK_MANUAL), GetParam().message, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(button, GetParam().button);
}

// The test names come from each case's button number through namedBy.
INSTANTIATE_TEST_SUITE_P(Buttons, LinkPressTest,
                         testing::Values(LinkPress{WM_LBUTTONDOWN, 1}, LinkPress{WM_RBUTTONDOWN, 2},
                                         LinkPress{WM_MBUTTONDOWN, 4}),
                         test::namedBy([](const LinkPress& c) {
                             // Gives names such as "button 2" for the right-button case.
                             return "button " + std::to_string(c.button);
                         }));

// The notification icon's messages reach pichook as the shell posts them: a mouse move
// whose X, in pixels, is the mouse message.
TEST_F(MainWindowTest, IconMessageReachesPichookAsAMouseMove) {
    // Posting rather than sending matches the way the shell delivers icon messages. runPending
    // then dispatches the posted message.
    float x = 0;
    int button = 0;
    form.pichook.onMouseMove.connect([&](int pressed, int, float at, float) {
        button = pressed;
        x = at;
    });
    // The mouse message goes in lParam, where the view reads the X position in pixels. wParam 1 is
    // the button expected back.
    PostMessageA(window(form.pichook), WM_MOUSEMOVE, 1, WM_LBUTTONDOWN);
    runPending();
    EXPECT_EQ(button, 1);
    // The X reported to the model is in twips: WM_LBUTTONDOWN, 513, times the twips per pixel. At
    // 15 twips a pixel that is 7695.
    EXPECT_FLOAT_EQ(x, static_cast<float>(WM_LBUTTONDOWN * view.twipsPerPixelX()));
}

// The icon in the notification area of Wine's desktop, or of Windows.
TEST_F(MainWindowTest, IconIsAddedRefusedWhilePresentAndRemoved) {
    // Built over the main window, the pichook window that receives the icon's messages, and the
    // window's icon.
    Win32Shell shell(view.handle(), window(form.pichook), view.icon());
    TrayRecord record;
    // The record's window handle is kept as an integer. The next check casts it back to confirm it
    // names the pichook window.
    record.hWnd = shell.trayHandles(TrayMarks::None).window;
    record.hIcon = shell.trayHandles(TrayMarks::None).icon;
    record.setTip("Orvo DDE Port over Ethernet");
    EXPECT_EQ(reinterpret_cast<HWND>(static_cast<std::intptr_t>(record.hWnd)),
              window(form.pichook));
    // Adding an icon already shown fails, and deleting one already removed fails. The second call
    // of each pair checks those refusals.
    ASSERT_TRUE(shell.notifyIconAdd(record));
    EXPECT_FALSE(shell.notifyIconAdd(record)) << "the shell refuses the icon it shows";
    EXPECT_TRUE(shell.notifyIconDelete(record));
    EXPECT_FALSE(shell.notifyIconDelete(record));
}

// The 32-bit pixels of an icon, 0xAARRGGBB, row by row from the top; its width in `size`.
std::vector<std::uint32_t> iconPixels(HICON icon, int& size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP picture{};
    GetObjectA(info.hbmColor, sizeof picture, &picture);
    size = picture.bmWidth;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    BITMAPINFO format{};
    // A negative height asks for top-down rows. 32-bit BI_RGB pixels, read as little-endian 32-bit
    // words, give the 0xAARRGGBB order named above.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

// Lets the shell's windows draw what they were sent.
void letTheShellDraw() {
    // Thirty turns, each dispatching everything queued and then sleeping 10 ms, give the shell's
    // windows about 300 ms to repaint before the picture is taken.
    for (int turn = 0; turn < 30; ++turn) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
}

// The icon the record names for each set of marks: the window's icon with a round amber mark
// at the lower left while records wait, a red one at the lower right on an error; the shell
// takes the record with its icon and its tip of several lines. Pictures of the notification
// area in each state (Wine draws one in its desktop; other programs' icons may show in it too).
TEST_F(MainWindowTest, IconRecordCarriesTheMarkedIconAndTheTip) {
    Win32Shell shell(view.handle(), window(form.pichook), view.icon());
    int size = 0;
    const std::vector<std::uint32_t> plain = iconPixels(view.icon(), size);
    ASSERT_GE(size, 16);
    // The centres of the two marks, and a pixel far from both.
    const std::size_t waitingAt = static_cast<std::size_t>(size - size / 4) * size + size / 4;
    // Same row at column size - size/4. For 32 pixels: 24*32+24 = 792.
    const std::size_t errorAt = static_cast<std::size_t>(size - size / 4) * size + size - size / 4;
    // Row size/8, middle column, far from both marks. For 32 pixels: 4*32+16 = 144.
    const std::size_t topAt = static_cast<std::size_t>(size / 8) * size + size / 2;
    struct Case {
        TrayMarks marks;
        bool waiting, error;
        const char* tip;
    };
    // One case for each set of marks. Each case gives which marks must appear and a tip of two
    // lines.
    const Case cases[] = {
        {TrayMarks::None, false, false, "Orvo DDE Port over Ethernet\nNo host"},
        {TrayMarks::Waiting, true, false, "Orvo DDE Port over Ethernet\n2 records wait"},
        {TrayMarks::Error, false, true, "Orvo DDE Port over Ethernet\nExcel busy"},
        {TrayMarks::WaitingAndError, true, true, "Orvo DDE Port over Ethernet\n1 record waits"},
    };
    const std::string folder = ORVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // The desktop's taskbar window, which holds the notification area the screenshots capture.
    const HWND area = FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(area, nullptr) << "the desktop's notification area";
    TrayRecord record;
    record.hWnd = shell.trayHandles(TrayMarks::None).window;
    // The icon is added once with no picture and no tip. Each case then modifies it in place, so
    // the shell holds a single icon throughout.
    ASSERT_TRUE(shell.notifyIconAdd(record));
    std::vector<HICON> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.marks));
        record.hIcon = shell.trayHandles(c.marks).icon;
        record.setTip(c.tip);
        // The native record built from the generic one. Both the icon and the tip are checked on
        // it.
        const NOTIFYICONDATAA native = nativeTrayRecord(record);
        EXPECT_EQ(std::string(native.szTip), c.tip);
        int markedSize = 0;
        const std::vector<std::uint32_t> pixels = iconPixels(native.hIcon, markedSize);
        ASSERT_EQ(markedSize, size);
        // A mark pixel must be exactly the mark's colour when that mark is asked for. Otherwise it
        // must be the plain icon's pixel.
        EXPECT_EQ(pixels[waitingAt], c.waiting ? kWaitingMarkColour : plain[waitingAt]);
        EXPECT_EQ(pixels[errorAt], c.error ? kErrorMarkColour : plain[errorAt]);
        EXPECT_EQ(pixels[topAt], plain[topAt]) << "the picture itself is kept";
        EXPECT_TRUE(shell.notifyIconModify(record));
        shown.push_back(native.hIcon);
        letTheShellDraw();
        // Each state gets its own file, numbered by the marks' integer value.
        EXPECT_TRUE(test::saveScreenshot(
            area,
            folder + "/notification_area_" + std::to_string(static_cast<int>(c.marks)) + ".bmp"));
    }
    EXPECT_TRUE(shell.notifyIconDelete(record));

    // The four icons side by side as Windows draws them, for review.
    const int cell = size + 8;
    const HWND strip =
        CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0,
                        cell * 4, cell, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(strip, nullptr);
    // Lets the static window paint now, before the face colour and the icons are drawn over it.
    UpdateWindow(strip);
    const HDC dc = GetDC(strip);
    const RECT all{0, 0, cell * 4, cell};
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    // The icons are drawn straight onto the window's DC. The screenshot that follows captures what
    // is on screen without any further repaint.
    for (std::size_t at = 0; at < shown.size(); ++at)
        DrawIconEx(dc, static_cast<int>(at) * cell + 4, 4, shown[at], size, size, 0, nullptr,
                   DI_NORMAL);
    ReleaseDC(strip, dc);
    EXPECT_TRUE(test::saveScreenshot(strip, folder + "/tray_icons.bmp"));
    DestroyWindow(strip);
}

TEST_F(MainWindowTest, TopmostShowsTheWindowAboveOthers) {
    Win32Shell shell(view.handle(), window(form.pichook), view.icon());
    EXPECT_TRUE(shell.setWindowTopmost());
    EXPECT_TRUE(IsWindowVisible(view.handle()));
    EXPECT_NE(GetWindowLongPtrA(view.handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(MainWindowTest, OuterHeightFollowsTheModelAndTheSettingsShowOnlyWhenOpen) {
    // The model's height in twips becomes pixels rounded to nearest. A height of 4500 twips at 15
    // twips a pixel gives 300.5, and the rounding gives 300.
    form.resize(form.width(), kHeightSettingsClosed);
    EXPECT_EQ(outerHeight(), static_cast<int>(kHeightSettingsClosed / view.twipsPerPixelY() + 0.5));
    // The settings area is the parent window of the TCP frame. It must be hidden at the closed
    // height and shown at the open height.
    const HWND settings = GetParent(window(form.FR_TCP));
    EXPECT_EQ(GetWindowLongPtrA(settings, GWL_STYLE) & WS_VISIBLE, 0);
    openSettings();
    EXPECT_EQ(outerHeight(), static_cast<int>(kHeightSettingsOpen / view.twipsPerPixelY() + 0.5));
    EXPECT_NE(GetWindowLongPtrA(settings, GWL_STYLE) & WS_VISIBLE, 0);
    // Every control of the settings fits in the window.
    RECT client{};
    GetClientRect(view.handle(), &client);
    // Three controls, each near an edge of the settings area. All must lie inside the client area
    // once it is open.
    for (Control* control :
         {static_cast<Control*>(&form.Command2), static_cast<Control*>(&form.SW_NO_DATA),
          static_cast<Control*>(&form.FR_DDE)}) {
        RECT area{};
        GetWindowRect(window(*control), &area);
        MapWindowPoints(nullptr, view.handle(), reinterpret_cast<POINT*>(&area), 2);
        EXPECT_LE(area.bottom, client.bottom) << control->name();
        EXPECT_LE(area.right, client.right) << control->name();
    }
}

// Sending the colour message to the main window with a memory DC shows the colours the view would
// paint with. The DC's background and text colours are read back directly.
TEST_F(MainWindowTest, ControlsTakeTheModelsColours) {
    form.INP_PASS.setBackColour(colours::green);
    form.INP_PASS.setForeColour(colours::blue);
    const HDC dc = CreateCompatibleDC(nullptr);
    SendMessageA(view.handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(window(form.INP_PASS)));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 255, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    // The caption "_Line2" alone, with no colour set in this test, gets a yellow background and
    // red text.
    form.AFF_INSTANCE.setCaption("_Line2");
    SendMessageA(view.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(window(form.AFF_INSTANCE)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    DeleteDC(dc);
}

// The links sit on the window's face colour, whatever the desktop's face is.
TEST_F(MainWindowTest, LinksArePaintedOnTheWindowFace) {
    openSettings();
    services.show();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int faceIndex = COLOR_BTNFACE;
    // A face colour unlikely to be the default. A pixel equal to it can only come from the face
    // being read when painting.
    const COLORREF lighter = RGB(250, 250, 246);
    ASSERT_TRUE(SetSysColors(1, &faceIndex, &lighter));
    for (const UrlLink* link : {&form.URL_SUPPORT, &form.LNK_MANUAL}) {
        const HWND label = window(*link);
        RECT area{};
        GetClientRect(label, &area);
        const HDC screen = GetDC(label);
        const HDC memory = CreateCompatibleDC(screen);
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
        const HGDIOBJ old = SelectObject(memory, bitmap);
        // WM_PRINTCLIENT has the label paint its client area into the memory bitmap, independent
        // of what covers it on screen.
        SendMessageA(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        // The last pixel of the top row: beside the text, never on it.
        EXPECT_EQ(GetPixel(memory, area.right - 1, 0), lighter) << link->name();
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(label, screen);
    }
    SetSysColors(1, &faceIndex, &face);
}

// Where the controls sit: the lock and the word "Password" to the left of the password
// field, on its row; the instance name at the left of the strip; the help pictures and
// links in the left column of the settings, under the TCP frame; the count of records
// waiting above the DDE status word, shown only with a caption.
TEST_F(MainWindowTest, ControlsSitInTheirColumns) {
    openSettings();
    form.AFF_INSTANCE.setCaption("_Line2");
    services.show();
    // The Password word must end at or before the field's left edge, and its vertical span must
    // overlap the field's.
    const RECT field = placeOf(form.INP_PASS);
    const HWND word = childWithText("Password");
    ASSERT_NE(word, nullptr);
    RECT wordAt{};
    GetWindowRect(word, &wordAt);
    MapWindowPoints(nullptr, view.handle(), reinterpret_cast<POINT*>(&wordAt), 2);
    EXPECT_LE(wordAt.right, field.left);
    EXPECT_TRUE(wordAt.top < field.bottom && wordAt.bottom > field.top);
    // The hint picture's left edge, 2115 twips, in pixels, truncated. At 15 twips a pixel that is
    // 141.
    const int hintLeft = static_cast<int>(2115 / view.twipsPerPixelX());
    // Checking less than hintLeft + 1 is the same as at most hintLeft: the second help button ends
    // where the hint picture starts.
    EXPECT_LT(placeOf(form.B_HLP2).right, hintLeft + 1);
    const RECT instance = placeOf(form.AFF_INSTANCE);
    EXPECT_LT(instance.left, field.left);
    EXPECT_LE(instance.right, hintLeft);

    const RECT tcp = placeOf(form.FR_TCP);
    const RECT excel = placeOf(form.FR_DDE);
    // The help pictures and links must sit between the TCP frame's left edge and the DDE frame's
    // left edge, and below the TCP frame.
    for (const Control* help :
         {static_cast<const Control*>(&form.B_HLP), static_cast<const Control*>(&form.URL_SUPPORT),
          static_cast<const Control*>(&form.PIC_MANUAL),
          static_cast<const Control*>(&form.LNK_MANUAL)}) {
        const RECT at = placeOf(*help);
        EXPECT_GE(at.left, tcp.left) << help->name();
        EXPECT_LE(at.right, excel.left) << help->name();
        EXPECT_GE(at.top, tcp.bottom) << help->name();
    }

    // The waiting count is hidden while its caption is empty. It is shown once a caption is set
    // and hidden again when the caption is cleared.
    const HWND waiting = window(form.AFF_DDE_WAITING);
    EXPECT_FALSE(IsWindowVisible(waiting));
    form.AFF_DDE_WAITING.setCaption("12 waiting");
    EXPECT_TRUE(IsWindowVisible(waiting));
    EXPECT_EQ(textOf(waiting), "12 waiting");
    const RECT status = placeOf(form.AFF_DDE_STATUS);
    const RECT waitingAt = placeOf(form.AFF_DDE_WAITING);
    EXPECT_LE(waitingAt.bottom, status.top);
    // The count sits above the status word, and its right edge falls within the status word's
    // horizontal span.
    EXPECT_TRUE(waitingAt.right <= status.right && waitingAt.right > status.left);
    form.AFF_DDE_WAITING.setCaption("");
    EXPECT_FALSE(IsWindowVisible(waiting));
}

// The window's table is the view's contract: each entry is a window of its class in its
// container, at its place, showing its control or its fixed caption.
TEST_F(MainWindowTest, EveryEntryOfTheWindowTableIsShownAsItSays) {
    openSettings();
    services.show();
    // Twips to pixels rounded to nearest. This is unlike the truncation used for hintLeft above.
    const auto pixels = [this](int twips, double perPixel) {
        return static_cast<LONG>(std::lround(twips / perPixel));
    };
    // A child's rectangle in its own parent's client coordinates, which is how the layout table
    // gives places.
    const auto inParent = [](HWND child) {
        RECT at{};
        GetWindowRect(child, &at);
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&at), 2);
        return at;
    };
    const auto className = [](HWND window) {
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        return std::string(name);
    };
    // Clicks per button; the handlers stay connected after the loop.
    std::map<const Button*, int> clicks;
    for (const layout::Entry& entry : layout::kWindow) {
        // Every entry's container must already exist in the view. A missing one stops the test
        // here.
        const HWND parent = view.area(entry.parent);
        ASSERT_NE(parent, nullptr);
        Control* control = layout::shownControl(form, entry);
        const std::string what = control ? control->name() : entry.text ? entry.text : "a panel";
        const RECT expected{pixels(entry.place.left, view.twipsPerPixelX()),
                            pixels(entry.place.top, view.twipsPerPixelY()), 0, 0};
        HWND shown = control ? window(*control) : nullptr;
        // Entries with no control are found by position only. Every child at the expected top-left
        // corner is taken, and the last one in z-order wins.
        if (!control) {
            // A fixed text, picture or container: the child of its parent at its place.
            for (HWND child = GetWindow(parent, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                const RECT at = inParent(child);
                if (at.left == expected.left && at.top == expected.top) shown = child;
            }
        }
        ASSERT_NE(shown, nullptr) << what;
        EXPECT_EQ(GetParent(shown), parent) << what;
        // An entry that opens an area must be the very window the view returns for that area.
        if (entry.opens != layout::Area::None) {
            EXPECT_EQ(view.area(entry.opens), shown) << what;
        }
        // The password hint's place and size are not checked.
        if (entry.kind != layout::Kind::PasswordHint) {
            const RECT at = inParent(shown);
            EXPECT_EQ(at.left, expected.left) << what;
            EXPECT_EQ(at.top, expected.top) << what;
            // A link takes the size of its text; an etched line's edge adds to its size.
            if (entry.kind != layout::Kind::Link && entry.kind != layout::Kind::Separator) {
                EXPECT_EQ(at.right - at.left, pixels(entry.place.width, view.twipsPerPixelX()))
                    << what;
                EXPECT_EQ(at.bottom - at.top, pixels(entry.place.height, view.twipsPerPixelY()))
                    << what;
            }
        }
        switch (entry.kind) {
            case layout::Kind::Text:
            case layout::Kind::BoldText:
                EXPECT_EQ(textOf(shown), entry.text);
                break;
            case layout::Kind::TextBox:
                EXPECT_EQ(className(shown), "Edit") << what;
                break;
            case layout::Kind::Button:
                EXPECT_EQ(textOf(shown), static_cast<Button*>(control)->caption) << what;
                // A text button checks its caption, then falls through to the checks shared with
                // picture buttons.
                [[fallthrough]];
            case layout::Kind::PictureButton:
            case layout::Kind::LargePictureButton: {
                EXPECT_EQ(className(shown), "Button") << what;
                auto& button = static_cast<Button&>(*control);
                // Enabled first, because a click on a disabled button raises nothing, as
                // ClicksReachTheModel shows. Each button must then report exactly one click.
                button.setEnabled(true);
                button.onClick.connect([&clicks, &button] { ++clicks[&button]; });
                SendMessageA(shown, BM_CLICK, 0, 0);
                EXPECT_EQ(clicks[&button], 1) << what;
                break;
            }
            case layout::Kind::CheckBox:
                EXPECT_EQ(className(shown), "Button") << what;
                break;
            default:
                break;
        }
    }
}

// Starts hidden. Minimising a hidden window keeps it hidden while the state still reads Minimised.
// Show then reveals it iconic.
TEST_F(MainWindowTest, VisibilityStateAndTaskList) {
    EXPECT_FALSE(services.isVisible());
    services.setWindowState(WindowState::Minimised);
    EXPECT_FALSE(services.isVisible()) << "a hidden window stays hidden when minimised";
    EXPECT_EQ(services.windowState(), WindowState::Minimised);
    services.show();
    EXPECT_TRUE(services.isVisible());
    EXPECT_TRUE(IsIconic(view.handle()));
    services.setWindowState(WindowState::Normal);
    EXPECT_FALSE(IsIconic(view.handle()));

    EXPECT_TRUE(services.showsInTaskList());
    // Leaving the task list clears WS_EX_APPWINDOW but must not hide the window. Rejoining sets
    // the style again.
    services.setShowInTaskList(false);
    EXPECT_FALSE(services.showsInTaskList());
    EXPECT_TRUE(services.isVisible());
    EXPECT_EQ(GetWindowLongPtrA(view.handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    services.setShowInTaskList(true);
    EXPECT_NE(GetWindowLongPtrA(view.handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    services.hide();
    EXPECT_FALSE(services.isVisible());
}

TEST_F(MainWindowTest, FocusMovingBetweenFieldsReachesTheModel) {
    openSettings();
    services.show();
    std::vector<std::string> events;
    form.INP_PASS.onGotFocus.connect([&] { events.push_back("pass in"); });
    form.INP_PASS.onLostFocus.connect([&] { events.push_back("pass out"); });
    form.INP_MIN_ROW.onGotFocus.connect([&] { events.push_back("min in"); });
    // Moving focus from the password field to the minimum-row field must raise got, lost, got in
    // that order.
    EXPECT_TRUE(services.setFocus(form.INP_PASS));
    EXPECT_TRUE(services.setFocus(form.INP_MIN_ROW));
    EXPECT_EQ(events, (std::vector<std::string>{"pass in", "pass out", "min in"}));
    services.hide();
    // Once hidden, setFocus refuses and returns false.
    EXPECT_FALSE(services.setFocus(form.INP_PASS)) << "a hidden window takes no focus";
}

TEST_F(MainWindowTest, InputBoxReturnsTheAnswerOrNothingOnCancel) {
    // The action finds the input dialog by its title, types the answer into its edit box and
    // presses OK. It returns false until the dialog is open.
    whileModal([] {
        const HWND dialog = dialogTitled("Translate the word ROW");
        if (dialog == nullptr) return false;
        SetWindowTextA(GetDlgItem(dialog, IDC_INPUT_ANSWER), "wiersz");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_EQ(services.inputBox("Translate the word ROW in your language", "Translate the word ROW",
                                "ROW"),
              "wiersz");

    // The second round cancels. inputBox must then return no value at all, rather than an empty
    // string.
    whileModal([] {
        const HWND dialog = dialogTitled("Translate the word ROW");
        if (dialog != nullptr) SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return dialog != nullptr;
    });
    EXPECT_EQ(services.inputBox("Translate the word ROW in your language", "Translate the word ROW",
                                "ROW"),
              std::nullopt);
}

// showNotice returns before the notice is closed, so the notice is found directly with no
// whileModal. The callback runs once on OK and the window is destroyed.
TEST_F(MainWindowTest, NoticeReturnsAtOnceAndTellsWhenClosed) {
    int closed = 0;
    services.showNotice("Bad version\r\nrecord", "Version", MessageIcon::Critical,
                        [&] { ++closed; });
    const HWND notice = dialogTitled("Version");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(closed, 0);
    SendMessageA(notice, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(IsWindow(notice));
}

// ---- The waiting list -------------------------------------------------------------------

const std::vector<WaitingListRow> kWaitingRows = {
    {7, "C:\\Data\\[Log.xls]Feuil1", "4", "2026-03-04 09:05:30", "not reachable", "first record"},
    {9, "C:\\Data\\[Old.xls]Sheet1", "5", "2026-03-04 09:05:31", "former workbook", "second"},
    {12, "C:\\Data\\[Log.xls]Feuil1", "6", "2026-03-04 09:06:02", "busy", "third..."},
};

// Reads one cell. Column 0 is the item's own text and higher columns are subitems. Text past 255
// characters is cut.
std::string listText(HWND list, int row, int column) {
    char text[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Asks for columns by index until LVM_GETCOLUMNA fails. The count of headings is therefore the
// count of columns.
std::vector<std::string> listHeadings(HWND list) {
    std::vector<std::string> headings;
    for (int index = 0;; ++index) {
        char text[64] = {};
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        if (!SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&column)))
            return headings;
        headings.push_back(text);
    }
}

// Only the selected bit is in the mask. Each call adds a row to the selection without clearing
// earlier ones, which needs a list that allows several selected rows.
void selectRow(HWND list, int row) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The tip that the dialog shows over its Set aside button; empty for none.
std::string setAsideTip(HWND dialog) {
    HWND tips = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr);
    while (tips != nullptr && GetWindow(tips, GW_OWNER) != dialog) {
        tips = FindWindowExA(nullptr, tips, TOOLTIPS_CLASSA, nullptr);
    }
    if (tips == nullptr) return {};
    char tip[256] = {};
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = dialog;
    tool.uId = IDC_WAITING_SET_ASIDE;
    tool.lpszText = tip;
    SendMessageA(tips, TTM_GETTEXTA, sizeof tip, reinterpret_cast<LPARAM>(&tool));
    return tip;
}

// A press and release on the count make one click. Asking the parent for the cursor over the count
// must give the hand cursor.
TEST_F(MainWindowTest, AClickOnTheWaitingCountIsItsClick) {
    openSettings();
    services.show();
    form.AFF_DDE_WAITING.setCaption("3 waiting");
    int clicks = 0;
    form.AFF_DDE_WAITING.onClick.connect([&] { ++clicks; });
    const HWND note = window(form.AFF_DDE_WAITING);
    SendMessageA(note, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(note, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(clicks, 1);
    SendMessageA(GetParent(note), WM_SETCURSOR, reinterpret_cast<WPARAM>(note),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
}

// One case: the list rows to select, the button to press, and the action and record numbers the
// dialog must return.
struct WaitingListCase {
    const char* label;
    std::vector<int> selected;
    int button;
    WaitingListAction action;
    std::vector<std::uint64_t> numbers;
};

class WaitingListDialogTest : public MainWindowTest,
                              public testing::WithParamInterface<WaitingListCase> {};

// The rows and columns as given, several rows selectable, the button that closed it and,
// for Set aside, the records selected, oldest first.
TEST_P(WaitingListDialogTest, ShowsTheRowsAndAnswersTheButton) {
    const WaitingListCase& c = GetParam();
    std::vector<std::string> headings, firstRow;
    int rows = 0;
    bool setAsideBeforeSelection = true;
    whileModal([&] {
        const HWND dialog = dialogTitled(layout::kWaitingListTitle);
        if (dialog == nullptr) return false;
        const HWND list = GetDlgItem(dialog, IDC_WAITING_LIST);
        headings = listHeadings(list);
        rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        // Five columns are shown. The record number, the first field of each row, is not among
        // them.
        for (int column = 0; column < 5; ++column) firstRow.push_back(listText(list, 0, column));
        setAsideBeforeSelection = IsWindowEnabled(GetDlgItem(dialog, IDC_WAITING_SET_ASIDE));
        // Rows are selected in the case's order. The case "set aside two" selects rows 2 then 0,
        // yet the numbers come back as 7 then 12, oldest first.
        for (int row : c.selected) selectRow(list, row);
        SendMessageA(GetDlgItem(dialog, c.button), BM_CLICK, 0, 0);
        return true;
    });

    const WaitingListChoice choice = services.waitingListDialog(kWaitingRows, true);

    EXPECT_EQ(headings,
              (std::vector<std::string>{"Target", "Row", "Received", "Why it waits", "Text"}));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(firstRow,
              (std::vector<std::string>{"C:\\Data\\[Log.xls]Feuil1", "4", "2026-03-04 09:05:30",
                                        "not reachable", "first record"}));
    // Set aside is disabled while nothing is selected, even with the settings allowed.
    EXPECT_FALSE(setAsideBeforeSelection);
    EXPECT_EQ(choice.action, c.action);
    EXPECT_EQ(choice.numbers, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, WaitingListDialogTest,
    testing::Values(
        WaitingListCase{
            "set aside two", {2, 0}, IDC_WAITING_SET_ASIDE, WaitingListAction::SetAside, {7, 12}},
        WaitingListCase{"try now", {1}, IDC_WAITING_TRY_NOW, WaitingListAction::TryNow, {}},
        WaitingListCase{"close", {1}, IDCANCEL, WaitingListAction::Close, {}}),
    test::namedBy([](const WaitingListCase& c) { return std::string(c.label); }));

// While the settings are closed Set aside stays disabled, whatever is selected, and its
// tool tip says why; with them open it follows the selection. Pictures of both for review.
TEST_F(MainWindowTest, WaitingListSetAsideNeedsTheSettings) {
    const std::string folder = ORVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    for (const bool allowed : {false, true}) {
        // Starts opposite to the expected value, and the tip starts as "unread", so an action that
        // never ran fails the checks below.
        bool enabled = !allowed;
        std::string tip = "unread";
        whileModal([&] {
            const HWND dialog = dialogTitled(layout::kWaitingListTitle);
            if (dialog == nullptr) return false;
            const HWND list = GetDlgItem(dialog, IDC_WAITING_LIST);
            selectRow(list, 0);
            selectRow(list, 1);
            enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_WAITING_SET_ASIDE));
            tip = setAsideTip(dialog);
            RedrawWindow(dialog, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            EXPECT_TRUE(test::saveScreenshot(
                dialog,
                folder + (allowed ? "/waiting_list.bmp" : "/waiting_list_settings_closed.bmp")));
            // WM_COMMAND is sent directly and bypasses the button's disabled state, so the dialog
            // itself must ignore Set aside when it is not allowed. Cancel then closes it as Close.
            SendMessageA(dialog, WM_COMMAND, IDC_WAITING_SET_ASIDE, 0);  // as a click would
            if (!allowed) SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        const WaitingListChoice choice = services.waitingListDialog(kWaitingRows, allowed);
        EXPECT_EQ(enabled, allowed);
        EXPECT_EQ(tip, allowed ? "" : layout::kSetAsideNeedsSettings);
        EXPECT_EQ(choice.action, allowed ? WaitingListAction::SetAside : WaitingListAction::Close)
            << "a disabled Set aside does nothing";
        // With the settings open, rows 0 and 1 give records 7 and 9.
        EXPECT_EQ(choice.numbers,
                  allowed ? (std::vector<std::uint64_t>{7, 9}) : std::vector<std::uint64_t>{});
    }
}

// ---- The history beside the waiting list --------------------------------------------------

// A finder as the program's: rows 1 to 4, those of the filter's rows; the filters asked, kept.
struct HistoryFinder {
    // Each filter the dialog asked for, in order. The initial load counts as the first.
    std::vector<HistoryFilter> asked;
    HistoryView view(bool allowed) {
        // Each row's record number is ten times its row, so rows 2 and 3 give 20 and 30. Bounds
        // are parsed with stoull, so they must be numeric when not empty.
        return {[this](const HistoryFilter& filter) {
                    asked.push_back(filter);
                    HistoryRows found;
                    for (std::uint64_t row = 1; row <= 4; ++row) {
                        const std::string text = std::to_string(row);
                        if ((!filter.firstRow.empty() && row < std::stoull(filter.firstRow)) ||
                            (!filter.lastRow.empty() && row > std::stoull(filter.lastRow)))
                            continue;
                        // Row 4 gets an empty fifth field. It is the row whose fourth column the
                        // history test expects to show the set-aside mark.
                        found.rows.push_back({row * 10, "C:\\Data\\[Log.xls]Feuil1", text,
                                              "2026-03-04 09:05:3" + text,
                                              row == 4 ? "" : "2026-03-04 09:06:0" + text,
                                              "[RUN(\"M\")]", "record " + text});
                    }
                    // Seven older records are reported only for a query with no first row, so only
                    // the unfiltered view shows the count.
                    found.more = filter.firstRow.empty() ? 7 : 0;
                    return found;
                },
                allowed};
    }
};

// Tries every tooltip window owned by the dialog and returns the first non-empty text for that
// control id. An empty string means no tip.
std::string tipOver(HWND dialog, int id) {
    for (HWND tips = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); tips != nullptr;
         tips = FindWindowExA(nullptr, tips, TOOLTIPS_CLASSA, nullptr)) {
        if (GetWindow(tips, GW_OWNER) != dialog) continue;
        char tip[256] = {};
        TTTOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = dialog;
        tool.uId = static_cast<UINT_PTR>(id);
        tool.lpszText = tip;
        SendMessageA(tips, TTM_GETTEXTA, sizeof tip, reinterpret_cast<LPARAM>(&tool));
        if (tip[0] != '\0') return tip;
    }
    return {};
}

struct SendAgainCase {
    const char* label;
    bool enter;  // the filter runs at Enter in a bound, else at its button
    bool tick;
};

class HistoryDialogTest : public MainWindowTest,
                          public testing::WithParamInterface<SendAgainCase> {};

// The bounds typed reach the finder at Filter or at Enter in a bound, the dialog staying
// open; the rows found show, set aside ones marked, the older ones counted; the chosen ones
// come back, oldest first, with the box's state.
TEST_P(HistoryDialogTest, FiltersAndSendsTheChosenRecordsAgain) {
    HistoryFinder finder;
    std::vector<std::string> firstShown, filtered;
    std::string older, setAsideMark;
    bool enabledBeforeSelection = true;
    bool typed = false;
    whileModal([&] {
        // The history shares the waiting list's dialog and title.
        const HWND dialog = dialogTitled(layout::kWaitingListTitle);
        if (dialog == nullptr) return false;
        // The action runs on several timer turns. Its first turn reads the unfiltered rows and
        // types the bounds. Later turns wait for the filtered result.
        const HWND list = GetDlgItem(dialog, win32::kHistoryList);
        if (!typed) {
            for (int row = 0; row < SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++row)
                firstShown.push_back(listText(list, row, 1));
            setAsideMark = listText(list, 3, 3);
            older = textOf(GetDlgItem(dialog, win32::kHistoryOlder));
            SetDlgItemTextA(dialog, win32::kHistoryFirstRow, "2");
            // The spaces around 3 must be trimmed by the dialog: the finder later sees exactly
            // "3".
            SetDlgItemTextA(dialog, win32::kHistoryLastRow, " 3 ");
            typed = true;
            // Posting Enter and returning false lets the dialog's loop handle the key. The timer
            // retries until the filter has run.
            if (GetParam().enter) {
                // The dialog's own loop takes the key; the rest runs at the next turn.
                const HWND bound = GetDlgItem(dialog, win32::kHistoryLastRow);
                SetFocus(bound);
                PostMessageA(bound, WM_KEYDOWN, VK_RETURN, 0);
                return false;
            }
            SendMessageA(GetDlgItem(dialog, win32::kHistoryFilter), BM_CLICK, 0, 0);
        }
        // Two filters asked means the initial load and the typed one, so the list now shows the
        // filtered rows.
        if (finder.asked.size() < 2) return false;
        for (int row = 0; row < SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++row)
            filtered.push_back(listText(list, row, 1));
        enabledBeforeSelection = IsWindowEnabled(GetDlgItem(dialog, win32::kHistorySendAgain));
        // Selecting row 1 before row 0 checks that the numbers come back oldest first, 20 then 30,
        // not in selection order.
        selectRow(list, 1);
        selectRow(list, 0);
        if (GetParam().tick)
            SendMessageA(GetDlgItem(dialog, win32::kHistoryWithMacros), BM_CLICK, 0, 0);
        SendMessageA(GetDlgItem(dialog, win32::kHistorySendAgain), BM_CLICK, 0, 0);
        return true;
    });

    // No waiting rows are passed. The history alone fills the dialog, through a finder with
    // sending allowed.
    const WaitingListChoice choice = services.waitingListDialog({}, true, finder.view(true));

    EXPECT_EQ(firstShown, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(setAsideMark, layout::kSetAsideMark);
    // The count of older records, 7 from the finder, comes first, followed by the fixed words.
    EXPECT_EQ(older, std::string("7 ") + layout::kOlderNotShown);
    ASSERT_EQ(finder.asked.size(), 2u);
    EXPECT_EQ(finder.asked[1].firstRow, "2");
    EXPECT_EQ(finder.asked[1].lastRow, "3");
    EXPECT_EQ(filtered, (std::vector<std::string>{"2", "3"}));
    EXPECT_FALSE(enabledBeforeSelection);
    EXPECT_EQ(choice.action, WaitingListAction::SendAgain);
    EXPECT_EQ(choice.numbers, (std::vector<std::uint64_t>{20, 30}));
    EXPECT_EQ(choice.withMacros, GetParam().tick);
}

INSTANTIATE_TEST_SUITE_P(Macros, HistoryDialogTest,
                         testing::Values(SendAgainCase{"box left", false, false},
                                         SendAgainCase{"box ticked filter at Enter", true, true}),
                         test::namedBy([](const SendAgainCase& c) {
                             return std::string(c.label);
                         }));

// While the settings are closed Send again stays disabled, whatever is selected, and its tip
// says why. A picture of the dialog for review.
TEST_F(MainWindowTest, HistorySendAgainNeedsTheSettings) {
    HistoryFinder finder;
    const std::string folder = ORVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    for (const bool allowed : {false, true}) {
        bool enabled = !allowed;
        std::string tip = "unread";
        whileModal([&] {
            const HWND dialog = dialogTitled(layout::kWaitingListTitle);
            if (dialog == nullptr) return false;
            selectRow(GetDlgItem(dialog, win32::kHistoryList), 2);
            enabled = IsWindowEnabled(GetDlgItem(dialog, win32::kHistorySendAgain));
            tip = tipOver(dialog, win32::kHistorySendAgain);
            RedrawWindow(dialog, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // The picture is taken only with the settings open.
            if (allowed) {
                EXPECT_TRUE(test::saveScreenshot(dialog, folder + "/history.bmp"));
            }
            // Sent directly, bypassing the disabled state. A disallowed Send again must do
            // nothing, and Cancel then ends the dialog as Close.
            SendMessageA(dialog, WM_COMMAND, win32::kHistorySendAgain, 0);  // as a click would
            if (!allowed) SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        const WaitingListChoice choice =
            services.waitingListDialog(kWaitingRows, true, finder.view(allowed));
        EXPECT_EQ(enabled, allowed);
        EXPECT_EQ(tip, allowed ? "" : layout::kSendAgainNeedsSettings);
        EXPECT_EQ(choice.action, allowed ? WaitingListAction::SendAgain : WaitingListAction::Close);
    }
}

// Each "|" becomes a NUL and one more NUL closes the list. The explicit lengths are needed because
// a plain literal would stop at the first NUL.
TEST(OpenFileFilter, PartsAreSeparatedByNulAndClosedByTwo) {
    // 19 characters of name, a NUL, 5 of pattern, a NUL and the closing NUL make 27.
    EXPECT_EQ(openFileFilter("Excel Files (*.xl*)|*.xl*"),
              std::string("Excel Files (*.xl*)\0*.xl*\0\0", 27));
    // The dialog takes several patterns of one entry apart by ";" as they stand.
    const std::string two =
        openFileFilter("Excel Files (*.xl*)|*.xl*|Sheets (*.xls;*.ods)|*.xls;*.ods");
    // 19 + 1 + 5 + 1 + 20 + 1 + 11 + 1 + 1 = 60. The ";" inside each pattern is kept as it stands.
    EXPECT_EQ(two,
              std::string("Excel Files (*.xl*)\0*.xl*\0Sheets (*.xls;*.ods)\0*.xls;*.ods\0\0", 60));
}

// Stands in for the status display: the word's colour.
void colourTcpStatus(F_MAIN& form) {
    // The handler runs on each change of the status caption. CONNECT gives green, five dashes give
    // the button face, and any other word gives red.
    form.AFF_TCP_STATUS.onChange.connect([&form] {
        const std::string& word = form.AFF_TCP_STATUS.caption();
        form.AFF_TCP_STATUS.setBackColour(word == "CONNECT" ? colours::green
                                          : word == "-----" ? colours::buttonFace
                                                            : colours::red);
    });
}

// Pictures of the window for review: settings closed with the hint, open, open with the
// error banner, and "Sent no data".
TEST_F(MainWindowTest, Screenshots) {
    const std::string folder = ORVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // Each picture forces a full redraw of the window and its children, then dispatches pending
    // messages before capturing.
    auto shoot = [&](const char* name) {
        RedrawWindow(view.handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        runPending();
        EXPECT_TRUE(test::saveScreenshot(view.handle(), folder + "/" + name + ".bmp")) << name;
    };
    // Connected before any caption is set, so every status word shown below gets its colour.
    colourTcpStatus(form);
    form.setCaption(std::string(kDesignCaption) + "_Line2");
    form.AFF_INSTANCE.setCaption("_Line2");
    // The hint picture goes to 2115 by 15 twips, the left edge that ControlsSitInTheirColumns
    // treats as the hint's column.
    form.PIC_PASSWORD.move(2115, 15);
    form.PIC_PASSWORD.setTag(kDefaultPassword);
    form.PIC_PASSWORD.setVisible(true);
    form.resize(form.width(), kHeightSettingsClosed);
    services.show();
    shoot("settings_closed");

    // For the open settings, the hint is hidden and its text is in the password field, shown
    // green.
    form.PIC_PASSWORD.setVisible(false);
    form.INP_PASS.setText(kDefaultPassword);
    form.INP_PASS.setBackColour(colours::green);
    openSettings();
    form.INP_IP_TCP.setText("192.168.1.20");
    form.INP_IP_TCP.setEnabled(false);
    form.AFF_TCP_STATUS.setCaption("CONNECT");
    form.AFF_DDE_STATUS.setCaption("CONNECT");
    form.AFF_DDE_STATUS.setBackColour(colours::green);
    for (TextBox* field : {&form.INP_EXCEL_PATH, &form.INP_EXCEL_NAME, &form.INP_EXCEL_SHEET}) {
        field->setBackColour(colours::green);
    }
    form.INP_MACRO.setText("Macro1");
    form.B_MACRO_TST.setEnabled(true);
    form.B_TST_ORVO.setEnabled(true);
    form.URL_SUPPORT.setText("support@orvo.example");
    form.LNK_MANUAL.setText("Manual");
    form.AFF_DDE_WAITING.setCaption("3 waiting");
    shoot("settings_open");

    // The error state: the banner is visible, and the status and the sheet and name fields are
    // red.
    form.AFF_TCP_STATUS.setCaption("LISTEN");
    form.FR_ERROR.setVisible(true);
    form.AFF_DDE_STATUS.setCaption("Sheet or File Name Error");
    form.AFF_DDE_STATUS.setBackColour(colours::red);
    form.INP_EXCEL_SHEET.setBackColour(colours::red);
    form.INP_EXCEL_NAME.setBackColour(colours::red);
    form.B_TST_ORVO.setEnabled(false);
    shoot("error_banner");

    // The DDE frame gives way to the no-data frame and picture, with its switch set to 1.
    form.FR_DDE.setVisible(false);
    form.FR_NO_DATA.setVisible(true);
    form.PIC_NO_DATA.setVisible(true);
    form.SW_NO_DATA.setValue(1);
    shoot("sent_no_data");
}

}  // namespace
}  // namespace orvo::platform::win32
