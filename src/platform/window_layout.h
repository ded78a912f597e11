#pragma once
// The whole window of F_MAIN, once for every view: each control's kind, the F_MAIN member
// it shows, the container it sits in, its place and its fixed caption or picture (kWindow
// at the end), and the words and colours of the password hint. Places and sizes are in
// twips (1/1440 inch) inside the window's client area or inside the container named in
// their comment. Each view has one factory per kind and builds the window with a loop
// over kWindow, so that it looks alike on every platform.
//
// The client area is the window less its title bar and borders: F_MAIN's heights (1140
// and 4850) and width are outer sizes. The top strip stays in sight with the settings
// closed; the settings part below it shows with them open.

#include <type_traits>
#include <variant>

#include "core/colour.h"
#include "core/f_main.h"

namespace orvo::layout {

struct Place {
    int left, top, width, height;
};

inline constexpr int kClientWidth = 8190;
inline constexpr int kStripHeight = 735;
inline constexpr int kSettingsHeight = 3600;

// Pictures on buttons: 20 pixels on a screen of 96 dots per inch.
inline constexpr int kButtonIcon = 300;

// The longest caption in front of a field, which sets the size of the window's font.
inline constexpr const char* kLongestCaption = "Excel sheet name:";
inline constexpr int kCaptionWidth = 1350;

// ---- Top strip (client area) ----------------------------------------------------------
// The lock and the word "Password" stand to the left of the password field, its help
// button to the right; the instance name below them; the password hint, which the program
// places at 2115 from the left, fills the middle; the minimise button sits at the right.
inline constexpr Place kLock{30, 112, 240, 240};
inline constexpr Place kPasswordWord{300, 120, 795, 240};
inline constexpr Place kPasswordField{1110, 75, 645, 315};
inline constexpr Place kPasswordHelp{1770, 68, 330, 330};
inline constexpr Place kInstance{30, 450, 2070, 255};
inline constexpr Place kMinimise{7620, 105, 480, 480};
inline constexpr Place kTrayHook{0, 0, 15, 15};

inline constexpr Place kSettings{0, kStripHeight, kClientWidth, kSettingsHeight};

// ---- Settings part (inside kSettings) -------------------------------------------------
inline constexpr Place kSeparator{45, 0, kClientWidth - 90, 30};

// Left column: the TCP link, the macro, "Sent no data" and the help links.
inline constexpr Place kTcpFrame{90, 60, 2250, 2190};
inline constexpr Place kMacroCaption{90, 2340, 825, 240};
inline constexpr Place kMacro{930, 2295, 990, 315};
inline constexpr Place kMacroTest{1950, 2280, 390, 345};
inline constexpr Place kNoData{90, 2685, 2250, 255};
inline constexpr Place kSupportPicture{90, 2985, 240, 240};
inline constexpr Place kSupportLink{390, 3000, 1950, 240};
inline constexpr Place kManualPicture{90, 3270, 240, 240};
inline constexpr Place kManualLink{390, 3285, 1950, 240};

// Right column: the Excel frame, or in its place the "Sent no data" warning; below, the
// buttons Close, Save Configuration and Minimize to Tray.
inline constexpr Place kExcelFrame{2430, 60, 5670, 2940};
inline constexpr Place kClose{6360, 3135, 840, 375};
inline constexpr Place kSave{7260, 3120, 405, 405};
inline constexpr Place kSettingsMinimise{7695, 3120, 405, 405};

// ---- TCP frame (inside kTcpFrame) -----------------------------------------------------
inline constexpr Place kTcpStatus{120, 240, 1230, 315};
inline constexpr Place kTcpReset{1425, 225, 705, 345};
inline constexpr Place kAddressCaption{120, 630, 450, 240};
inline constexpr Place kAddress{600, 585, 1530, 315};
inline constexpr Place kPortCaption{120, 990, 450, 240};
inline constexpr Place kPort{600, 945, 1530, 315};
inline constexpr Place kErrorBanner{75, 1320, 2100, 810};
// Inside kErrorBanner.
inline constexpr Place kErrorPicture{60, 255, 240, 240};
inline constexpr Place kErrorText{345, 225, 1710, 570};

// ---- Excel frame (inside kExcelFrame) -------------------------------------------------
// Captions in front of the fields, the fields, and a right column with the status word,
// Test DDE and the column; the count of records waiting for the sheet sits on the frame's
// top edge, above the status word.
inline constexpr int kExcelCaptionLeft = 120;
inline constexpr int kExcelFieldLeft = kExcelCaptionLeft + kCaptionWidth + 30;
inline constexpr int kExcelRightLeft = 3450;
inline constexpr int kExcelRightWidth = 2040;
inline constexpr int kExcelRightEnd = kExcelRightLeft + kExcelRightWidth;
inline constexpr int kExcelRows[] = {285, 645, 1005, 1365, 1725};

constexpr Place excelCaption(int row) {
    return {kExcelCaptionLeft, kExcelRows[row] + 45, kCaptionWidth, 240};
}
inline constexpr Place kExcelPath{kExcelFieldLeft, kExcelRows[0],
                                  kExcelRightEnd - 480 - kExcelFieldLeft, 315};
inline constexpr Place kOpenFile{kExcelRightEnd - 420, kExcelRows[0] - 15, 420, 345};
inline constexpr Place kExcelName{kExcelFieldLeft, kExcelRows[1],
                                  kExcelRightLeft - 90 - kExcelFieldLeft, 315};
inline constexpr Place kDdeStatus{kExcelRightLeft, kExcelRows[1], kExcelRightWidth, 315};
inline constexpr Place kDdeWaiting{kExcelRightLeft, 0, kExcelRightWidth, 225};
inline constexpr Place kExcelSheet{kExcelFieldLeft, kExcelRows[2],
                                   kExcelRightLeft - 90 - kExcelFieldLeft, 315};
inline constexpr Place kTestDde{kExcelRightLeft, kExcelRows[2] - 15, kExcelRightWidth, 345};
inline constexpr Place kMinRow{kExcelFieldLeft, kExcelRows[3], 660, 315};
inline constexpr Place kRowTo{kExcelFieldLeft + 720, kExcelRows[3] + 45, 240, 240};
inline constexpr Place kMaxRow{kExcelFieldLeft + 990, kExcelRows[3], 810, 315};
inline constexpr Place kColumnCaption{kExcelRightLeft, kExcelRows[3] + 45, 1140, 240};
inline constexpr Place kColumn{kExcelRightLeft + 1170, kExcelRows[3], kExcelRightWidth - 1170, 315};
inline constexpr Place kCurrentRow{kExcelFieldLeft, kExcelRows[4], 660, 315};
inline constexpr Place kCurrentRowReset{kExcelFieldLeft + 720, kExcelRows[4] - 15, 750, 345};
inline constexpr Place kResetOnConnect{kExcelRightLeft, kExcelRows[4] + 30, kExcelRightWidth, 255};
inline constexpr Place kLanguage{kExcelCaptionLeft, 2115, 4230, 765};
inline constexpr Place kAddDate{4500, 2250, 990, 255};
inline constexpr Place kAddTime{4500, 2550, 990, 255};

// Options of the language group (inside kLanguage): two rows of three, the button that
// asks for the other language's words after the last.
constexpr Place languageOption(int index, int perRow) {
    return {120 + (index % perRow) * 1140, 225 + (index / perRow) * 255, 1080, 240};
}
constexpr Place otherLanguageButton(int lastIndex, int perRow) {
    return {120 + perRow * 1140, 210 + (lastIndex / perRow) * 255, 690, 270};
}

// ---- "Sent no data" warning (inside kExcelFrame's place) ------------------------------
inline constexpr Place kNoDataPicture{300, 420, 720, 720};
inline constexpr Place kNoDataText{1260, 480, 4200, 900};

// ---- The password hint ----------------------------------------------------------------
// A rounded box with a pointer towards the password field, the request in small letters
// and the default password in large ones; the program places it (PIC_PASSWORD).
inline constexpr const char* kPasswordRequest =
    "Enter the password in the password field to edit the configuration";
inline constexpr Colour kHintBorder = Colour::rgb(0x9a, 0x86, 0x3c);
inline constexpr Colour kHintFill = Colour::rgb(0xff, 0xf8, 0xc8);
inline constexpr Colour kHintPointer = Colour::rgb(0x2f, 0x6f, 0xd6);
inline constexpr Colour kHintRequest = Colour::rgb(0x30, 0x30, 0x30);
inline constexpr Colour kHintPassword = Colour::rgb(0x1d, 0x3f, 0x8a);

// ---- The waiting list ------------------------------------------------------------------
// The dialog that a click on the waiting count opens: one row per record waiting for the
// sheet, in these columns (widths in twips), and three buttons.
struct Column {
    const char* heading;
    int width;
};
inline constexpr const char* kWaitingListTitle = "Records waiting for the sheet";
inline constexpr Column kWaitingColumns[] = {
    {"Target", 2700}, {"Row", 600}, {"Received", 2400}, {"Why it waits", 1800}, {"Text", 2700},
};
inline constexpr const char* kTryNow = "Try now";
inline constexpr const char* kSetAside = "Set aside";
inline constexpr const char* kCloseList = "Close";
inline constexpr const char* kSetAsideNeedsSettings =
    "Open the settings (type the password) to set records aside";
// Beside it, on a second page, the records delivered and set aside, a filter by rows and
// time, and Send again with its box for the macros.
inline constexpr const char* kWaitingPage = "Waiting";
inline constexpr const char* kHistoryPage = "Delivered and set aside";
inline constexpr Column kHistoryColumns[] = {
    {"Target", 2700},    {"Row", 600},    {"Received", 2400},
    {"Delivered", 2400}, {"Macro", 1500}, {"Text", 2700},
};
inline constexpr const char* kSetAsideMark = "set aside";  // in Delivered
inline constexpr const char* kFilterRows = "Rows";
inline constexpr const char* kFilterTimes = "Time";
inline constexpr const char* kFilterTo = "to";
inline constexpr const char* kFilterTimeHint = "YYYY-MM-DD HH:MM:SS";
inline constexpr const char* kApplyFilter = "Filter";
inline constexpr const char* kOlderNotShown = "older records not shown";
inline constexpr const char* kSendAgain = "Send again";
inline constexpr const char* kWithMacros = "with their macros";
inline constexpr const char* kSendAgainNeedsSettings =
    "Open the settings (type the password) to send records again";

// ---- The window, control by control ---------------------------------------------------

enum class Kind {
    Text,                // a fixed caption, such as the one in front of a field
    BoldText,            // a fixed caption in bold letters
    FixedPicture,        // a picture bound to no control
    Separator,           // an etched line across the settings
    Panel,               // the settings part, in sight only with the settings open
    TextBox,             // a field
    Label,               // a label whose caption wraps within its place
    ElidedLabel,         // a centred label that, too long for its place, ends with "..."
    StatusWord,          // a sunken panel with its word centred
    Note,                // a label at the right of its place, shown while it says something;
                         // a click on it is its click, with the hand pointer over it
    Button,              // a push button with its caption
    PictureButton,       // a push button with a picture
    LargePictureButton,  // a picture button with a larger picture where the view draws one
    CheckBox,
    OptionGroup,      // the language options, with the button for the other language's words
    Frame,            // a frame with its caption, holding other controls
    Picture,          // a picture bound to its control
    PointingPicture,  // a picture that is clicked like a link: the hand pointer over it
    Link,             // a link label
    PasswordHint,     // the hint; the program gives it its place
    TrayHook,         // where the notification icon's mouse messages arrive, out of sight
};

// The containers that hold controls: the window's client area and those that entries open.
enum class Area { Window, Settings, TcpFrame, ErrorBanner, ExcelFrame, NoDataFrame, None };

// The F_MAIN member an entry shows; nothing for the fixed texts and pictures.
using Member = std::variant<std::monostate, TextBox F_MAIN::*, Label F_MAIN::*, Button F_MAIN::*,
                            CheckBox F_MAIN::*, OptionGroup F_MAIN::*, Frame F_MAIN::*,
                            Picture F_MAIN::*, UrlLink F_MAIN::*>;

struct Entry {
    Kind kind;
    Member member;
    Area parent;
    Place place;
    // The caption of a fixed text, or the name of the picture shown (the icon files' name).
    const char* text = nullptr;
    // The container this entry is, for the entries after it.
    Area opens = Area::None;
};

// In the order of creation, which is also the order of the focus among the fields. The
// tool tips are the controls' own (F_MAIN).
inline const Entry kWindow[] = {
    // Top strip: the lock, the word "Password", the password field and its help at the
    // left, the instance name below them, the minimise button at the right, the hint.
    {Kind::FixedPicture, {}, Area::Window, kLock, "lock"},
    {Kind::BoldText, {}, Area::Window, kPasswordWord, "Password"},
    {Kind::TextBox, &F_MAIN::INP_PASS, Area::Window, kPasswordField},
    {Kind::PictureButton, &F_MAIN::B_HLP2, Area::Window, kPasswordHelp, "question"},
    {Kind::ElidedLabel, &F_MAIN::AFF_INSTANCE, Area::Window, kInstance},
    {Kind::LargePictureButton, &F_MAIN::B_MIN, Area::Window, kMinimise, "minimize_tray"},
    {Kind::TrayHook, &F_MAIN::pichook, Area::Window, kTrayHook},
    {Kind::PasswordHint, &F_MAIN::PIC_PASSWORD, Area::Window, {}},

    // Settings part, left column: the TCP link with its error banner, the macro, "Sent no
    // data" and the help links.
    {Kind::Panel, {}, Area::Window, kSettings, nullptr, Area::Settings},
    {Kind::Separator, {}, Area::Settings, kSeparator},
    {Kind::Frame, &F_MAIN::FR_TCP, Area::Settings, kTcpFrame, nullptr, Area::TcpFrame},
    {Kind::StatusWord, &F_MAIN::AFF_TCP_STATUS, Area::TcpFrame, kTcpStatus},
    {Kind::Button, &F_MAIN::B_IP_RESET, Area::TcpFrame, kTcpReset},
    {Kind::Text, {}, Area::TcpFrame, kAddressCaption, "IP:"},
    {Kind::TextBox, &F_MAIN::INP_IP_TCP, Area::TcpFrame, kAddress},
    {Kind::Text, {}, Area::TcpFrame, kPortCaption, "Port:"},
    {Kind::TextBox, &F_MAIN::INP_IP_PORT, Area::TcpFrame, kPort},
    {Kind::Frame, &F_MAIN::FR_ERROR, Area::TcpFrame, kErrorBanner, nullptr, Area::ErrorBanner},
    {Kind::Picture, &F_MAIN::PIC_ERROR, Area::ErrorBanner, kErrorPicture, "error"},
    {Kind::Label, &F_MAIN::AFF_ERROR, Area::ErrorBanner, kErrorText},
    {Kind::Text, {}, Area::Settings, kMacroCaption, "Run macro:"},
    {Kind::TextBox, &F_MAIN::INP_MACRO, Area::Settings, kMacro},
    {Kind::PictureButton, &F_MAIN::B_MACRO_TST, Area::Settings, kMacroTest, "play"},
    {Kind::CheckBox, &F_MAIN::SW_NO_DATA, Area::Settings, kNoData},
    {Kind::PointingPicture, &F_MAIN::B_HLP, Area::Settings, kSupportPicture, "support"},
    {Kind::Link, &F_MAIN::URL_SUPPORT, Area::Settings, kSupportLink},
    {Kind::PointingPicture, &F_MAIN::PIC_MANUAL, Area::Settings, kManualPicture, "manual"},
    {Kind::Link, &F_MAIN::LNK_MANUAL, Area::Settings, kManualLink},

    // Right column: the Excel target and cursor fields with the status word and Test DDE
    // at their right, then the language and the date and time options.
    {Kind::Frame, &F_MAIN::FR_DDE, Area::Settings, kExcelFrame, nullptr, Area::ExcelFrame},
    {Kind::Text, {}, Area::ExcelFrame, excelCaption(0), "Excel file path:"},
    {Kind::TextBox, &F_MAIN::INP_EXCEL_PATH, Area::ExcelFrame, kExcelPath},
    {Kind::PictureButton, &F_MAIN::B_OPEN_FILE, Area::ExcelFrame, kOpenFile, "open_folder"},
    {Kind::Text, {}, Area::ExcelFrame, excelCaption(1), "Excel file name:"},
    {Kind::TextBox, &F_MAIN::INP_EXCEL_NAME, Area::ExcelFrame, kExcelName},
    {Kind::StatusWord, &F_MAIN::AFF_DDE_STATUS, Area::ExcelFrame, kDdeStatus},
    {Kind::Note, &F_MAIN::AFF_DDE_WAITING, Area::ExcelFrame, kDdeWaiting},
    {Kind::Text, {}, Area::ExcelFrame, excelCaption(2), "Excel sheet name:"},
    {Kind::TextBox, &F_MAIN::INP_EXCEL_SHEET, Area::ExcelFrame, kExcelSheet},
    {Kind::Button, &F_MAIN::B_TST_ORVO, Area::ExcelFrame, kTestDde},
    {Kind::Text, {}, Area::ExcelFrame, excelCaption(3), "Excel Row:"},
    {Kind::TextBox, &F_MAIN::INP_MIN_ROW, Area::ExcelFrame, kMinRow},
    {Kind::Text, {}, Area::ExcelFrame, kRowTo, "to"},
    {Kind::TextBox, &F_MAIN::INP_MAX_ROW, Area::ExcelFrame, kMaxRow},
    {Kind::Text, {}, Area::ExcelFrame, kColumnCaption, "Excel Column:"},
    {Kind::TextBox, &F_MAIN::INP_THE_COL, Area::ExcelFrame, kColumn},
    {Kind::Text, {}, Area::ExcelFrame, excelCaption(4), "Row:"},
    {Kind::TextBox, &F_MAIN::INP_CUR_ROW, Area::ExcelFrame, kCurrentRow},
    {Kind::Button, &F_MAIN::B_RES_CURROW, Area::ExcelFrame, kCurrentRowReset},
    {Kind::CheckBox, &F_MAIN::SW_RESET_ON_CONNECT, Area::ExcelFrame, kResetOnConnect},
    {Kind::OptionGroup, &F_MAIN::SW_LANGUE, Area::ExcelFrame, kLanguage},
    {Kind::CheckBox, &F_MAIN::SW_ADD_DATE, Area::ExcelFrame, kAddDate},
    {Kind::CheckBox, &F_MAIN::SW_ADD_TIME, Area::ExcelFrame, kAddTime},

    // The "Sent no data" warning takes the Excel frame's place while the option is ticked.
    {Kind::Frame, &F_MAIN::FR_NO_DATA, Area::Settings, kExcelFrame, nullptr, Area::NoDataFrame},
    {Kind::Picture, &F_MAIN::PIC_NO_DATA, Area::NoDataFrame, kNoDataPicture, "no_data"},
    {Kind::Label, &F_MAIN::AFF_NO_DATA, Area::NoDataFrame, kNoDataText},

    // The buttons Close, Save Configuration and Minimize to Tray.
    {Kind::Button, &F_MAIN::Command1, Area::Settings, kClose},
    {Kind::PictureButton, &F_MAIN::B_SAVE_CFG, Area::Settings, kSave, "save"},
    {Kind::PictureButton, &F_MAIN::Command2, Area::Settings, kSettingsMinimise, "minimize_tray"},
};

// The control an entry shows, as the type its kind takes.
template <typename T>
T& shown(F_MAIN& form, const Entry& entry) {
    return form.*std::get<T F_MAIN::*>(entry.member);
}

// The control an entry shows, whatever its type; nullptr for a fixed text or picture.
inline Control* shownControl(F_MAIN& form, const Entry& entry) {
    return std::visit(
        [&form](auto member) -> Control* {
            if constexpr (std::is_same_v<decltype(member), std::monostate>) {
                return nullptr;
            } else {
                return &(form.*member);
            }
        },
        entry.member);
}

}  // namespace orvo::layout
