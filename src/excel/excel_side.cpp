#include "excel/excel_side.h"

namespace orvo {

ExcelSide::ExcelSide(F_MAIN& form, platform::Platform& platform, std::function<void()> saveSettings)
    : link_(form.TXT_DDE, platform.dde),
      target_(form),
      language_(form, platform.window, std::move(saveSettings)),
      poke_(form, link_, platform.process),
      cursor_(form),
      commands_(form, link_, poke_, cursor_, platform.window),
      monitor_(form, link_, platform.files) {}

}  // namespace orvo
