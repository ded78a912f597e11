#include "excel/excel_side.h"

namespace orvo {

ExcelSide::ExcelSide(F_MAIN& form, platform::Platform& platform, std::function<void()> saveSettings,
                     std::function<std::string()> configFolder)
    : link_(form.TXT_DDE, platform.dde),
      delivery_(form, link_, platform.files, platform.process, std::move(configFolder)),
      target_(form),
      language_(form, platform.window, std::move(saveSettings)),
      poke_(form, delivery_, platform.process),
      cursor_(form),
      commands_(form, delivery_, poke_, cursor_, platform.window),
      monitor_(form, link_, delivery_, platform.files) {}

}  // namespace orvo
