#include "excel/excel_side.h"

#include "core/macro.h"
#include "core/text.h"

namespace orvo::excel {

ExcelSide::ExcelSide(F_MAIN& form, platform::Platform& platform, std::function<void()> saveSettings,
                     std::function<std::string()> configFolder)
    : form_(form),
      link_(form.TXT_DDE, platform.dde),
      journal_(platform.files, platform.process, std::move(configFolder)),
      delivery_(form, link_, journal_, platform.process, form.TIM_JOURNAL_SYNC),
      target_(form),
      language_(form, platform.window, std::move(saveSettings)),
      poke_(form, delivery_, platform.process),
      cursor_(form),
      commands_(form, delivery_, poke_, cursor_, platform.window),
      monitor_(form, link_, delivery_, platform.files) {}

// A record read back is sent only to the workbook, and with the macro that the settings
// make: a journal written by someone else cannot make the program run other commands.
void ExcelSide::loadWaitingRecords() {
    const std::string macroName = trimSpaces(form_.INP_MACRO.text());
    const std::string macro = macroName.empty() ? std::string() : macroCommand(macroName);
    delivery_.loadWaiting([&macro](const KeptRecord& record) {
        return record.command() == macro &&
               (record.kind == KeptRecord::Kind::Execute ? record.topic == kSystemLinkTopic
                                                         : isWorkbookLinkTopic(record.topic));
    });
}

}  // namespace orvo::excel
