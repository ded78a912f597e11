// The layout of the native window: each control made at its place in the window's layout
// table (platform/window_layout.h). The binding of the controls to the model lives in
// main_window.cpp.

#include "platform/win32/main_window.h"
#include "platform/win32/resource_ids.h"

namespace orvo::platform::win32 {

// The strip that stays in sight with the settings closed: the lock, the word "Password",
// the password field and its help at the left, the instance name below them, the password
// hint in the middle, the minimise button at the right.
void MainWindow::buildTopStrip() {
    fixedPicture(IDI_ORVO_LOCK, window_, layout::kLock);
    fixedText("Password", window_, layout::kPasswordWord, true);
    textBox(form_.INP_PASS, window_, layout::kPasswordField);
    pictureButton(form_.B_HLP2, IDI_ORVO_QUESTION, window_, layout::kPasswordHelp);
    label(form_.AFF_INSTANCE, window_, layout::kInstance,
          SS_CENTER | SS_CENTERIMAGE | SS_ENDELLIPSIS);
    pictureButton(form_.B_MIN, IDI_ORVO_MINIMIZE_TRAY, window_, layout::kMinimise);
    picture(form_.pichook, 0, window_, layout::kTrayHook);
    passwordHint(form_.PIC_PASSWORD);
}

// The settings part below the strip; the window's height decides whether it is in sight.
void MainWindow::buildSettings() {
    settings_ = container(nullptr, "", window_, layout::kSettings);
    separator(settings_, layout::kSeparator);

    buildTcpFrame(settings_);
    fixedText("Run macro:", settings_, layout::kMacroCaption);
    textBox(form_.INP_MACRO, settings_, layout::kMacro);
    pictureButton(form_.B_MACRO_TST, IDI_ORVO_PLAY, settings_, layout::kMacroTest);
    checkBox(form_.SW_NO_DATA, settings_, layout::kNoData);
    buildHelpLinks(settings_);

    buildExcelFrame(settings_);
    buildNoDataFrame(settings_);
    button(form_.Command1, settings_, layout::kClose);
    pictureButton(form_.B_SAVE_CFG, IDI_ORVO_SAVE, settings_, layout::kSave);
    pictureButton(form_.Command2, IDI_ORVO_MINIMIZE_TRAY, settings_, layout::kSettingsMinimise);
}

// The TCP link: status word and reset, the address and the port, and the error banner.
void MainWindow::buildTcpFrame(HWND parent) {
    const HWND tcp = frame(form_.FR_TCP, parent, layout::kTcpFrame);
    statusWord(form_.AFF_TCP_STATUS, tcp, layout::kTcpStatus);
    button(form_.B_IP_RESET, tcp, layout::kTcpReset);
    fixedText("IP:", tcp, layout::kAddressCaption);
    textBox(form_.INP_IP_TCP, tcp, layout::kAddress);
    fixedText("Port:", tcp, layout::kPortCaption);
    textBox(form_.INP_IP_PORT, tcp, layout::kPort);

    const HWND banner = frame(form_.FR_ERROR, tcp, layout::kErrorBanner);
    picture(form_.PIC_ERROR, IDI_ORVO_ERROR, banner, layout::kErrorPicture);
    label(form_.AFF_ERROR, banner, layout::kErrorText);
}

// The Excel target and cursor fields with the status word and Test DDE at their right,
// then the language and the date and time options.
void MainWindow::buildExcelFrame(HWND parent) {
    const HWND excel = frame(form_.FR_DDE, parent, layout::kExcelFrame);

    fixedText("Excel file path:", excel, layout::excelCaption(0));
    textBox(form_.INP_EXCEL_PATH, excel, layout::kExcelPath);
    pictureButton(form_.B_OPEN_FILE, IDI_ORVO_OPEN_FOLDER, excel, layout::kOpenFile);

    fixedText("Excel file name:", excel, layout::excelCaption(1));
    textBox(form_.INP_EXCEL_NAME, excel, layout::kExcelName);
    statusWord(form_.AFF_DDE_STATUS, excel, layout::kDdeStatus);
    note(form_.AFF_DDE_WAITING, excel, layout::kDdeWaiting);

    fixedText("Excel sheet name:", excel, layout::excelCaption(2));
    textBox(form_.INP_EXCEL_SHEET, excel, layout::kExcelSheet);
    button(form_.B_TST_ORVO, excel, layout::kTestDde);

    fixedText("Excel Row:", excel, layout::excelCaption(3));
    textBox(form_.INP_MIN_ROW, excel, layout::kMinRow);
    fixedText("to", excel, layout::kRowTo);
    textBox(form_.INP_MAX_ROW, excel, layout::kMaxRow);
    fixedText("Excel Column:", excel, layout::kColumnCaption);
    textBox(form_.INP_THE_COL, excel, layout::kColumn);

    fixedText("Row:", excel, layout::excelCaption(4));
    textBox(form_.INP_CUR_ROW, excel, layout::kCurrentRow);
    button(form_.B_RES_CURROW, excel, layout::kCurrentRowReset);
    checkBox(form_.SW_RESET_ON_CONNECT, excel, layout::kResetOnConnect);

    optionGroup(form_.SW_LANGUE, excel, layout::kLanguage);
    checkBox(form_.SW_ADD_DATE, excel, layout::kAddDate);
    checkBox(form_.SW_ADD_TIME, excel, layout::kAddTime);
}

// Takes the place of the Excel frame while "Sent no data" is ticked.
void MainWindow::buildNoDataFrame(HWND parent) {
    const HWND noData = frame(form_.FR_NO_DATA, parent, layout::kExcelFrame);
    picture(form_.PIC_NO_DATA, IDI_ORVO_NO_DATA, noData, layout::kNoDataPicture);
    label(form_.AFF_NO_DATA, noData, layout::kNoDataText);
}

// The help pictures, each before its link, at the foot of the left column.
void MainWindow::buildHelpLinks(HWND parent) {
    picture(form_.B_HLP, IDI_ORVO_SUPPORT, parent, layout::kSupportPicture, true);
    link(form_.URL_SUPPORT, parent, layout::kSupportLink);
    picture(form_.PIC_MANUAL, IDI_ORVO_MANUAL, parent, layout::kManualPicture, true);
    link(form_.LNK_MANUAL, parent, layout::kManualLink);
}

}  // namespace orvo::platform::win32
