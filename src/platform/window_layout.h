#pragma once
// Where every control of F_MAIN sits and how big it is, in twips (1/1440 inch) inside the
// window's client area or inside the container named in its comment. Both views lay the
// window out from this one table, so that it looks alike on every platform.
//
// The client area is the window less its title bar and borders: F_MAIN's heights (1140
// and 4850) and width are outer sizes. The top strip stays in sight with the settings
// closed; the settings part below it shows with them open.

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

}  // namespace orvo::layout
