#pragma once
// The whole behaviour of the plug-in on one window model and one platform: every module
// built, its handlers connected, and the start-up places filled in.

#include <string>

#include "config/config_password.h"
#include "config/plugin_settings.h"
#include "config/row_position_file.h"
#include "core/f_main.h"
#include "excel/excel_side.h"
#include "excel/history.h"
#include "excel/waiting_list.h"
#include "link/reception_step.h"
#include "link/tcp_link.h"
#include "platform/platform.h"
#include "plugin/line_watch.h"
#include "shell/application.h"
#include "shell/help_actions.h"
#include "shell/tray.h"

namespace orvo {

// The DDE application name under which the window serves its topic.
inline constexpr const char* kApplicationName = "orvo-dde-excel";
inline constexpr const char* kCommandTopic = "VESTRAL";

class Plugin {
  public:
    Plugin(F_MAIN& form, platform::Platform platform);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The Load of the window. When the program runs on, the window then also serves
    // local DDE clients on its topic: under the shared name, and a named copy also under
    // its own.
    shell::StartupResult start();
    // The Unload of the window, when something outside the program closes it or the
    // system asks it to end.
    void unload() { application_.unload(); }

  private:
    shell::StartupPlaces startupPlaces();
    void serveCommandTopic();

    F_MAIN& form_;
    platform::Platform platform_;
    config::RowPositionFile rowPosition_;
    config::PluginSettings settings_;
    config::ConfigPassword password_;
    excel::ExcelSide excel_;
    excel::History history_;
    excel::WaitingList waitingList_;
    link::TcpLink tcp_;
    link::ReceptionStep reception_;
    shell::Application application_;
    shell::Tray tray_;
    shell::HelpActions help_;
    LineWatch lineWatch_;  // after the TCP link: it reads a new connection once taken
};

}  // namespace orvo
