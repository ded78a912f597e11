#pragma once
// The settings and the row position file of a copy without an instance name, with the
// Excel side connected as start-up connects it, on the fake platform.

#include <string>

#include "config/plugin_settings.h"
#include "config/row_position_file.h"
#include "core/text.h"
#include "excel/excel_side.h"
#include "fakes/fake_platform.h"

namespace orvo::fuzz {

inline const std::string kSettingsPath = "C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg";

struct ConfigWorld {
    ConfigWorld() { form.AFF_INSTANCE.setCaption(""); }

    // The first, last and current row and the column are whole numbers within the sheet.
    bool rowsInRange() const {
        for (const TextBox* field : {&form.INP_MIN_ROW, &form.INP_MAX_ROW, &form.INP_THE_COL}) {
            const double value = valueOf(field->text());
            if (value < 1 || value > 65536) return false;
        }
        return true;
    }

    fakes::FakePlatform fake;
    platform::Platform platform = fake.platform();
    F_MAIN form;
    config::RowPositionFile rows{form, fake.files, fake.process};
    config::PluginSettings settings{form, fake.files, rows};
    excel::ExcelSide excel{form, platform, [this] { settings.save(); },
                           [this] { return settings.configFolder(); }};
};

}  // namespace orvo::fuzz
