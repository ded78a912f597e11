// The layout of the widget view: each control made at its place in the window's layout
// table (platform/window_layout.h). The binding of the widgets to the model lives in
// main_window_view.cpp.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include "platform/qt/main_window_view.h"

namespace orvo::platform::qt {

// The strip that stays in sight with the settings closed: the lock, the word "Password",
// the password field and its help at the left, the instance name below them, the password
// hint in the middle, the minimise button at the right.
void MainWindowView::buildTopStrip() {
    fixedPicture(QStringLiteral("lock"), this, layout::kLock);
    fixedText(tr("Password"), this, layout::kPasswordWord, true);
    textBox(form_.INP_PASS, this, layout::kPasswordField);
    pictureButton(form_.B_HLP2, QStringLiteral("question"), this, layout::kPasswordHelp);
    elidedLabel(form_.AFF_INSTANCE, this, layout::kInstance);
    QToolButton* minimise =
        pictureButton(form_.B_MIN, QStringLiteral("minimize_tray"), this, layout::kMinimise);
    minimise->setIconSize(QSize(24, 24));
    passwordHint(form_.PIC_PASSWORD);
}

// The settings part below the strip; the window's height decides whether it is in sight.
void MainWindowView::buildSettings() {
    settings_ = new QWidget(this);
    place(settings_, layout::kSettings);
    auto* separator = new QFrame(settings_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    place(separator, layout::kSeparator);

    buildTcpFrame(settings_);
    fixedText(tr("Run macro:"), settings_, layout::kMacroCaption);
    textBox(form_.INP_MACRO, settings_, layout::kMacro);
    pictureButton(form_.B_MACRO_TST, QStringLiteral("play"), settings_, layout::kMacroTest);
    checkBox(form_.SW_NO_DATA, settings_, layout::kNoData);
    buildHelpLinks(settings_);

    buildExcelFrame(settings_);
    buildNoDataFrame(settings_);
    button(form_.Command1, settings_, layout::kClose);
    pictureButton(form_.B_SAVE_CFG, QStringLiteral("save"), settings_, layout::kSave);
    pictureButton(form_.Command2, QStringLiteral("minimize_tray"), settings_,
                  layout::kSettingsMinimise);
}

// The TCP link: status word and reset, the address and the port, and the error banner.
void MainWindowView::buildTcpFrame(QWidget* parent) {
    QWidget* tcp = frame(form_.FR_TCP, parent, layout::kTcpFrame);
    statusWord(form_.AFF_TCP_STATUS, tcp, layout::kTcpStatus);
    button(form_.B_IP_RESET, tcp, layout::kTcpReset);
    fixedText(tr("IP:"), tcp, layout::kAddressCaption);
    textBox(form_.INP_IP_TCP, tcp, layout::kAddress);
    fixedText(tr("Port:"), tcp, layout::kPortCaption);
    textBox(form_.INP_IP_PORT, tcp, layout::kPort);

    QWidget* banner = frame(form_.FR_ERROR, tcp, layout::kErrorBanner);
    picture(form_.PIC_ERROR, QStringLiteral("error"), banner, layout::kErrorPicture);
    label(form_.AFF_ERROR, banner, layout::kErrorText)->setWordWrap(true);
}

// The Excel target and cursor fields with the status word and Test DDE at their right,
// then the language and the date and time options.
void MainWindowView::buildExcelFrame(QWidget* parent) {
    QWidget* excel = frame(form_.FR_DDE, parent, layout::kExcelFrame);

    fixedText(tr("Excel file path:"), excel, layout::excelCaption(0));
    textBox(form_.INP_EXCEL_PATH, excel, layout::kExcelPath);
    pictureButton(form_.B_OPEN_FILE, QStringLiteral("open_folder"), excel, layout::kOpenFile);

    fixedText(tr("Excel file name:"), excel, layout::excelCaption(1));
    textBox(form_.INP_EXCEL_NAME, excel, layout::kExcelName);
    statusWord(form_.AFF_DDE_STATUS, excel, layout::kDdeStatus);
    note(form_.AFF_DDE_WAITING, excel, layout::kDdeWaiting);

    fixedText(tr("Excel sheet name:"), excel, layout::excelCaption(2));
    textBox(form_.INP_EXCEL_SHEET, excel, layout::kExcelSheet);
    button(form_.B_TST_ORVO, excel, layout::kTestDde);

    fixedText(tr("Excel Row:"), excel, layout::excelCaption(3));
    textBox(form_.INP_MIN_ROW, excel, layout::kMinRow);
    fixedText(tr("to"), excel, layout::kRowTo);
    textBox(form_.INP_MAX_ROW, excel, layout::kMaxRow);
    fixedText(tr("Excel Column:"), excel, layout::kColumnCaption);
    textBox(form_.INP_THE_COL, excel, layout::kColumn);

    fixedText(tr("Row:"), excel, layout::excelCaption(4));
    textBox(form_.INP_CUR_ROW, excel, layout::kCurrentRow);
    button(form_.B_RES_CURROW, excel, layout::kCurrentRowReset);
    checkBox(form_.SW_RESET_ON_CONNECT, excel, layout::kResetOnConnect);

    optionGroup(form_.SW_LANGUE, excel, layout::kLanguage);
    checkBox(form_.SW_ADD_DATE, excel, layout::kAddDate);
    checkBox(form_.SW_ADD_TIME, excel, layout::kAddTime);
}

// Takes the place of the Excel frame while "Sent no data" is ticked.
void MainWindowView::buildNoDataFrame(QWidget* parent) {
    QWidget* noData = frame(form_.FR_NO_DATA, parent, layout::kExcelFrame);
    picture(form_.PIC_NO_DATA, QStringLiteral("no_data"), noData, layout::kNoDataPicture);
    label(form_.AFF_NO_DATA, noData, layout::kNoDataText)->setWordWrap(true);
}

// The help pictures, each before its link, at the foot of the left column.
void MainWindowView::buildHelpLinks(QWidget* parent) {
    picture(form_.B_HLP, QStringLiteral("support"), parent, layout::kSupportPicture)
        ->setCursor(Qt::PointingHandCursor);
    link(form_.URL_SUPPORT, parent, layout::kSupportLink);
    picture(form_.PIC_MANUAL, QStringLiteral("manual"), parent, layout::kManualPicture)
        ->setCursor(Qt::PointingHandCursor);
    link(form_.LNK_MANUAL, parent, layout::kManualLink);
}

}  // namespace orvo::platform::qt
