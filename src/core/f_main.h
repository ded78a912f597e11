#pragma once
// F_MAIN, the program's one window, as a model: every control with its design values.
// The controls hold the state; behaviour modules subscribe to the events they own and
// the view binds each control to a widget.

#include <vector>

#include "core/controls.h"

namespace orvo {

// Heights of the window in twips: settings closed (top strip only) and open.
inline constexpr int kHeightSettingsClosed = 1140;
inline constexpr int kHeightSettingsOpen = 4850;
inline constexpr int kWindowWidth = 8280;

inline constexpr const char* kDesignCaption = "Orvo DDE Excel (plugin)   Version: 1.0Q";

class F_MAIN : public Form {
  public:
    F_MAIN();

    // Top strip, always in sight.
    Label AFF_INSTANCE{"AFF_INSTANCE", "INSTANCE HERE"};
    TextBox INP_PASS{"INP_PASS", ""};
    Button B_HLP2{"B_HLP2", ""};
    // The password hint; its Tag is the default password it shows in large letters.
    Picture PIC_PASSWORD{"PIC_PASSWORD"};
    Button B_MIN{"B_MIN", ""};

    // Hidden helpers.
    Label AFF_PASSWORD{"AFF_PASSWORD", ""};
    Button B_LOAD_PW{"B_LOAD_PW", "LOAD PW"};
    Control VERT{"VERT"};
    Picture pichook{"pichook"};
    Label ICO_URL{"ICO_URL", ""};
    Label TXT_DDE{"TXT_DDE", ""};
    TextBox INP_XLS_DIR{"INP_XLS_DIR", ""};
    Label AFF_LANGUAGE_Other_Col{"AFF_LANGUAGE_Other_Col", "COLUMN"};
    Label AFF_LANGUAGE_Other_Row{"AFF_LANGUAGE_Other_Row", "ROW"};

    // TCP connection frame.
    Frame FR_TCP{"FR_TCP", "TCP/IP Connection"};
    Label AFF_TCP_STATUS{"AFF_TCP_STATUS", "CLOSE"};
    TextBox INP_IP_TCP{"INP_IP_TCP", "0.0.0.0"};
    TextBox INP_IP_PORT{"INP_IP_PORT", "20296"};
    Button B_IP_RESET{"B_IP_RESET", "&Reset"};
    Frame FR_ERROR{"FR_ERROR", "Error message"};
    Picture PIC_ERROR{"PIC_ERROR"};
    Label AFF_ERROR{"AFF_ERROR", "In PalisadeHost Software:  Enable the Plugin option."};

    // Excel frame.
    Frame FR_DDE{"FR_DDE", "Excel"};
    TextBox INP_EXCEL_PATH{"INP_EXCEL_PATH", "C:\\Glimmerstation.CFG\\"};
    TextBox INP_EXCEL_NAME{"INP_EXCEL_NAME", "PalisadeHost.xls"};
    TextBox INP_EXCEL_SHEET{"INP_EXCEL_SHEET", "Sheet1"};
    Button B_OPEN_FILE{"B_OPEN_FILE", ""};
    TextBox INP_MIN_ROW{"INP_MIN_ROW", "1"};
    TextBox INP_MAX_ROW{"INP_MAX_ROW", "65536"};
    TextBox INP_THE_COL{"INP_THE_COL", "1"};
    TextBox INP_CUR_ROW{"INP_CUR_ROW", "1"};
    Button B_RES_CURROW{"B_RES_CURROW", "Reset"};
    CheckBox SW_RESET_ON_CONNECT{"SW_RESET_ON_CONNECT", "Reset on connect", 0};
    CheckBox SW_ADD_DATE{"SW_ADD_DATE", "Date", 1};
    CheckBox SW_ADD_TIME{"SW_ADD_TIME", "Time", 1};
    OptionGroup SW_LANGUE{"SW_LANGUE",
                          "Select your Excel Language",
                          {"All", "English", "French", "Deutch", "German", "Other"},
                          0};
    Button B_SELECT_LANGUAGE_OTHER{"B_SELECT_LANGUAGE_OTHER", "Other"};
    Label AFF_DDE_STATUS{"AFF_DDE_STATUS", "-----"};
    // How many records wait for the sheet: empty while none does.
    Label AFF_DDE_WAITING{"AFF_DDE_WAITING", ""};
    Button B_TST_ORVO{"B_TST_ORVO", "Test DDE"};

    // Macro and "Sent no data".
    TextBox INP_MACRO{"INP_MACRO", ""};
    Button B_MACRO_TST{"B_MACRO_TST", ""};
    CheckBox SW_NO_DATA{"SW_NO_DATA", "Sent no data", 0};
    Frame FR_NO_DATA{"FR_NO_DATA", "Sent no data to Excel"};
    Label AFF_NO_DATA{"AFF_NO_DATA",
                      "This option should never be checked except for special configuration"};
    Picture PIC_NO_DATA{"PIC_NO_DATA"};

    // Row of buttons at the bottom of the settings part.
    Button Command1{"Command1", "Close"};
    Button B_SAVE_CFG{"B_SAVE_CFG", ""};
    Button Command2{"Command2", ""};

    // Help column.
    UrlLink URL_SUPPORT{"URL_SUPPORT"};
    UrlLink LNK_MANUAL{"LNK_MANUAL"};
    Picture B_HLP{"B_HLP"};
    Picture PIC_MANUAL{"PIC_MANUAL"};

    // Timers: all run from start-up to the end with these fixed intervals.
    Timer TIM_FORCE_IP{"TIM_FORCE_IP", 10};
    Timer TIM_IP{"TIM_IP", 5000};
    Timer TIM_MSG{"TIM_MSG", 1000};
    Timer TIM_DDE_CONNECT{"TIM_DDE_CONNECT", 1500};
    Timer TIM_REFRESH_TRAYICON{"TIM_REFRESH_TRAYICON", 5000};
    // Makes the journal durable once records wait; runs only while that is due.
    Timer TIM_JOURNAL_SYNC{"TIM_JOURNAL_SYNC", 50};

    std::vector<Timer*> timers();
    std::vector<Control*> controls();
};

}  // namespace orvo
