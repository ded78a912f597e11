/*
 * Builds the window's model by giving its controls the values that differ from their declared
 * defaults, and lists those controls for whoever binds or drives them. The setters here run in the
 * constructor, before any module or view can hold the form, so the `changed` and `onChange`
 * signals they raise come before anyone could connect.
 */
#include "core/f_main.h"

#include "core/maker.h"

namespace orvo {

F_MAIN::F_MAIN() : Form("F_MAIN", kDesignCaption) {
    // Starts with the settings part open: 8280 by 4850 twips.
    resize(kWindowWidth, kHeightSettingsOpen);

    AFF_INSTANCE.setBackColour(colours::yellow);
    AFF_INSTANCE.setForeColour(colours::red);
    AFF_INSTANCE.setBold(true);
    AFF_INSTANCE.setToolTip("Instance Name");

    // masked and maxLength are plain fields, so setting them raises no `changed`.
    INP_PASS.masked = true;
    INP_PASS.setForeColour(colours::blue);
    INP_PASS.setToolTip("Password field");
    B_HLP2.setToolTip("About Password");
    PIC_PASSWORD.setVisible(false);
    PIC_PASSWORD.resize(4905, 705);
    B_MIN.setToolTip("Minimize to Tray Icon");

    for (Control* hidden :
         std::vector<Control*>{&AFF_PASSWORD, &B_LOAD_PW, &VERT, &pichook, &ICO_URL, &TXT_DDE,
                               &INP_XLS_DIR, &AFF_LANGUAGE_Other_Col, &AFF_LANGUAGE_Other_Row}) {
        hidden->setVisible(false);
    }
    VERT.setBackColour(colours::green);

    AFF_TCP_STATUS.setToolTip("TCP CONNECTION STATUS");
    INP_IP_TCP.setEnabled(false);
    B_IP_RESET.setToolTip("Reset TCP Connection");
    FR_ERROR.setVisible(false);
    FR_ERROR.setBackColour(colours::red);
    FR_ERROR.setForeColour(colours::white);
    FR_ERROR.setBold(true);
    AFF_ERROR.setBackColour(colours::yellow);
    AFF_ERROR.setForeColour(colours::red);
    AFF_ERROR.setBold(true);

    // Limits typing only; code such as RowPositionFile::read may set longer text. Five digits hold
    // the sheet's last row, 65536.
    INP_CUR_ROW.maxLength = 5;
    B_SELECT_LANGUAGE_OTHER.setToolTip("Click here to select the other language ...");
    AFF_DDE_STATUS.setBackColour(colours::lightRed);
    B_TST_ORVO.setEnabled(false);
    B_OPEN_FILE.setToolTip("Open an Excel file");

    INP_MACRO.setToolTip("Execute a Excel macro for each data reception.");
    B_MACRO_TST.setToolTip("Test Macro");
    B_MACRO_TST.setEnabled(false);
    SW_NO_DATA.setToolTip(
        "Sent no data to Excel ***This option should never be checked except for special "
        "configuration.");
    FR_NO_DATA.setVisible(false);
    PIC_NO_DATA.setVisible(false);

    B_SAVE_CFG.setToolTip("Save Configuration");
    Command2.setToolTip("Minimize to Tray Icon");

    URL_SUPPORT.setBackColour(colours::linkBackground);
    URL_SUPPORT.setForeColour(colours::highlight);
    URL_SUPPORT.setText(maker::kSupportEmail);
    LNK_MANUAL.setBackColour(colours::linkBackground);
    LNK_MANUAL.setForeColour(colours::highlight);
    LNK_MANUAL.setText("Manual");
    // storeUrl leaves the tool tip empty; URL_SUPPORT gets its text here but no URL.
    LNK_MANUAL.storeUrl(maker::kManualUrl);
    B_HLP.setToolTip("Support");
}

// The six timers, which also close the list of controls(); a timer added to the window belongs in
// both lists.
std::vector<Timer*> F_MAIN::timers() {
    return {&TIM_FORCE_IP,         &TIM_IP,          &TIM_MSG, &TIM_DDE_CONNECT,
            &TIM_REFRESH_TRAYICON, &TIM_JOURNAL_SYNC};
}

// Every child control in declaration order, timers last; the form itself is not in the list.
std::vector<Control*> F_MAIN::controls() {
    return {&AFF_INSTANCE,
            &INP_PASS,
            &B_HLP2,
            &PIC_PASSWORD,
            &B_MIN,
            &AFF_PASSWORD,
            &B_LOAD_PW,
            &VERT,
            &pichook,
            &ICO_URL,
            &TXT_DDE,
            &INP_XLS_DIR,
            &AFF_LANGUAGE_Other_Col,
            &AFF_LANGUAGE_Other_Row,
            &FR_TCP,
            &AFF_TCP_STATUS,
            &INP_IP_TCP,
            &INP_IP_PORT,
            &B_IP_RESET,
            &FR_ERROR,
            &PIC_ERROR,
            &AFF_ERROR,
            &FR_DDE,
            &INP_EXCEL_PATH,
            &INP_EXCEL_NAME,
            &INP_EXCEL_SHEET,
            &B_OPEN_FILE,
            &INP_MIN_ROW,
            &INP_MAX_ROW,
            &INP_THE_COL,
            &INP_CUR_ROW,
            &B_RES_CURROW,
            &SW_RESET_ON_CONNECT,
            &SW_ADD_DATE,
            &SW_ADD_TIME,
            &SW_LANGUE,
            &B_SELECT_LANGUAGE_OTHER,
            &AFF_DDE_STATUS,
            &AFF_DDE_WAITING,
            &B_TST_ORVO,
            &INP_MACRO,
            &B_MACRO_TST,
            &SW_NO_DATA,
            &FR_NO_DATA,
            &AFF_NO_DATA,
            &PIC_NO_DATA,
            &Command1,
            &B_SAVE_CFG,
            &Command2,
            &URL_SUPPORT,
            &LNK_MANUAL,
            &B_HLP,
            &PIC_MANUAL,
            &TIM_FORCE_IP,
            &TIM_IP,
            &TIM_MSG,
            &TIM_DDE_CONNECT,
            &TIM_REFRESH_TRAYICON,
            &TIM_JOURNAL_SYNC};
}

}  // namespace orvo
