#pragma once
// PLUGIN_SETTINGS: the values of the window's controls that survive a restart, kept in
// "DDE_Ethernet.cfg" in the instance's configuration folder. Sixteen lines ended by CR LF;
// the meaning of a line is its position.

#include <string>
#include <vector>

#include "config/row_position_file.h"
#include "core/f_main.h"
#include "platform/files.h"

namespace orvo::config {

inline constexpr const char* kSettingsFileName = "DDE_Ethernet.cfg";

class PluginSettings {
  public:
    // Connects the save to the Click of B_SAVE_CFG.
    PluginSettings(F_MAIN& form, platform::Files& files, RowPositionFile& rowPosition);

    // Sets the fields from the settings file, as a user would, so that each change runs
    // its handling; then asks for the "Other" language words if needed and reads the row.
    void LOAD_CFG();
    // Writes every field to the settings file, replacing it whole.
    void save();
    // "C:\Glimmerstation.CFG" followed by the instance suffix (the caption of AFF_INSTANCE).
    std::string configFolder() const;

  private:
    // The file's text for the values the window holds now.
    std::string fileText() const;
    std::string settingsFile() const;
    void setFields(const std::vector<std::string>& lines);

    F_MAIN& form_;
    platform::Files& files_;
    RowPositionFile& rowPosition_;
};

}  // namespace orvo::config
