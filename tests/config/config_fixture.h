#pragma once
// The configuration parts of the window on the fake platform, as start-up builds them for
// a copy without an instance name.

#include <string>
#include <vector>

#include "config/config_password.h"
#include "config/plugin_settings.h"
#include "config/row_position_file.h"
#include "core/text.h"
#include "fakes/fake_platform.h"

namespace orvo::config::testing {

inline const std::string kSettingsPath = "C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg";

// The sixteen lines of a settings file holding the defaults.
inline const std::vector<std::string> kDefaultLines = {"C:\\Glimmerstation.CFG\\",
                                                       "PalisadeHost.xls",
                                                       "Sheet1",
                                                       "1",
                                                       "65536",
                                                       "1",
                                                       " 1 ",
                                                       " 1 ",
                                                       "0.0.0.0",
                                                       "20296",
                                                       " 0",
                                                       "COLUMN",
                                                       "ROW",
                                                       " 0 ",
                                                       " 0 ",
                                                       ""};

inline std::string fileOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Stands in for the Excel module's MAKE_EXCEL_TOPIC, which renews the cleaned copies of the
// workbook folder and name (their tags) at every change of those fields.
inline void keepCleanedCopies(F_MAIN& form) {
    auto clean = [&form] {
        std::string folder = replaceAll(trimSpaces(form.INP_EXCEL_PATH.text()), "/", "\\");
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        form.INP_EXCEL_PATH.setTag(folder);
        form.INP_EXCEL_NAME.setTag(
            removeChar(removeChar(trimSpaces(form.INP_EXCEL_NAME.text()), '['), ']'));
    };
    form.INP_EXCEL_PATH.onChange.connect(clean);
    form.INP_EXCEL_NAME.onChange.connect(clean);
    clean();
}

struct ConfigParts {
    ConfigParts() { form.AFF_INSTANCE.setCaption(""); }

    // How many times the file was written so far, replaced or overwritten.
    std::size_t writesOf(const std::string& path) const {
        return fake.callsStartingWith("files.replace " + path).size() +
               fake.callsStartingWith("files.overwrite " + path).size();
    }

    fakes::FakePlatform fake;
    F_MAIN form;
    RowPositionFile rows{form, fake.files, fake.process};
    PluginSettings settings{form, fake.files, rows};
    ConfigPassword password{form, settings, fake.files, fake.window, fake.process};
};

}  // namespace orvo::config::testing
