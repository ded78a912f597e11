#pragma once
// The native window of F_MAIN: one Windows control per visible control of the model,
// bound both ways. A change of a control's property updates its window at once; the
// user's input reaches the control as the control's own action (setText, click,
// gotFocus, select, setValue...). The view adds no behaviour of its own.
//
// Places and sizes are twips, as the window was designed; the window's height is its
// outer height, 1140 twips with the settings closed and 4850 with them open. The window
// is owned by a hidden window, so it leaves the task list by dropping WS_EX_APPWINDOW
// and keeps its caption. The view lives as long as the model it shows.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/f_main.h"
#include "platform/window_layout.h"

namespace orvo::platform::win32 {

class MainWindow {
  public:
    explicit MainWindow(F_MAIN& form);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    // Zero when the window stands; else Windows' error code from creating it (for example
    // when there is no desktop to create it on). A window that failed is empty.
    DWORD creationError() const { return creationError_; }
    // The window of a control; nullptr for a control that the window does not show.
    HWND handleOf(const Control& control) const;
    // The window that holds the controls of a container of the window's table.
    HWND area(layout::Area area) const;
    // The window's own icon, also the icon in the notification area.
    HICON icon() const { return bigIcon_; }

    // The screen's twips (1/1440 inch) per pixel.
    double twipsPerPixelX() const { return 1440.0 / dpiX_; }
    double twipsPerPixelY() const { return 1440.0 / dpiY_; }

    // Shows the hourglass over the whole window instead of each control's own pointer.
    void setHourglass(bool hourglass);
    // A hidden window holds no focus: showing it again gives its field the focus anew.
    void forgetFocus() { focused_ = nullptr; }

    // Something outside the program closes the window (WM_CLOSE, the session ending).
    std::function<void()> onUnload;

  private:
    using Place = layout::Place;
    // What the window procedures need to know about one child window.
    struct Child {
        explicit Child(Control* model = nullptr, HICON picture = nullptr, bool hand = false,
                       std::string frameCaption = {})
            : control(model), caption(std::move(frameCaption)), icon(picture), handPointer(hand) {}

        MainWindow* view = nullptr;         // set when the window is made
        Control* control = nullptr;         // nullptr for a fixed text or an unbound container
        std::string caption;                // containers: the frame caption, empty for none
        HICON icon = nullptr;               // pictures
        bool handPointer = false;           // pictures, links and the note
        std::function<void(WORD)> command;  // WM_COMMAND notifications of the control
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK containerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK hintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK textBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data);
    static void registerClasses();
    void paintHint(HWND window, HDC dc, HICON closeMark);

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Messages that every container passes on to the window: notifications and colours.
    bool sharedMessage(HWND from, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT controlColours(HDC dc, HWND control);
    bool setCursor(HWND over);

    // Layout (main_window_layout.cpp): one child window per entry of layout::kWindow.
    void buildWindow();
    HWND make(const layout::Entry& entry, HWND parent);
    template <typename T>
    T& shown(const layout::Entry& entry) {
        return layout::shown<T>(form_, entry);
    }

    // One builder per kind of control; each binds the window to its control.
    HWND createChild(Child child, const char* className, const char* text, DWORD style,
                     DWORD exStyle, HWND parent, Place place);
    HWND fixedText(const char* text, HWND parent, Place place, bool bold = false);
    HWND fixedPicture(int icon, HWND parent, Place place);
    HWND separator(HWND parent, Place place);
    HWND container(Control* control, const std::string& caption, HWND parent, Place place);
    HWND frame(Frame& frame, HWND parent, Place place);
    HWND textBox(TextBox& box, HWND parent, Place place);
    HWND label(Label& label, HWND parent, Place place, DWORD alignment = SS_LEFT,
               DWORD exStyle = 0);
    HWND statusWord(Label& word, HWND parent, Place place);
    HWND note(Label& label, HWND parent, Place place);
    HWND button(Button& button, HWND parent, Place place);
    HWND pictureButton(Button& button, int icon, HWND parent, Place place);
    HWND checkBox(CheckBox& box, HWND parent, Place place);
    HWND optionGroup(OptionGroup& group, HWND parent, Place place);
    HWND picture(Picture& picture, int icon, HWND parent, Place place, bool handPointer = false);
    HWND link(UrlLink& link, HWND parent, Place place);
    HWND passwordHint(Picture& picture);

    // Shows the control's state on its window now and on every change: the common
    // properties here, the control's own ones through `apply`.
    void bind(Control& control, HWND window, std::function<void(Property)> apply = {});
    void applyCommon(const Control& control, HWND window, Property property);
    void applyFormSize();
    void setWindowText(HWND window, const std::string& text);
    void fieldFocus(TextBox& box, HWND field, bool gained, HWND other);

    Child* childOf(HWND window) const;
    HBRUSH brush(COLORREF colour);
    HFONT font(bool bold, bool underline = false);
    HFONT makeFont(int height, bool bold, bool underline) const;
    int fittedFontHeight() const;
    HICON loadIcon(int id, int size);
    int pixelsX(int twips) const;
    int pixelsY(int twips) const;
    RECT pixels(Place place) const;

    F_MAIN& form_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    int fontHeight_ = 11;   // pixels
    HWND owner_ = nullptr;  // hidden; owns the window
    HWND window_ = nullptr;
    DWORD creationError_ = 0;
    HWND settings_ = nullptr;
    std::map<layout::Area, HWND> areas_;
    HWND toolTips_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HWND focused_ = nullptr;  // the field that the model last saw take the focus
    bool settingText_ = false;
    bool hourglass_ = false;
    int nextId_ = 100;
    std::unordered_map<HWND, std::unique_ptr<Child>> children_;
    std::unordered_map<const Control*, HWND> windows_;
    std::unordered_map<COLORREF, HBRUSH> brushes_;
    HFONT fonts_[4] = {};  // plain, bold, underlined, bold underlined
    std::vector<HICON> icons_;
};

// A colour of the window model as Windows draws it.
COLORREF toColorRef(Colour colour);

}  // namespace orvo::platform::win32
