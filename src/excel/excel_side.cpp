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

// A record read back runs the macro it was received with, whatever the settings name now:
// a change of the macro between runs changes nothing already received. A journal written
// by someone else cannot make the program run other commands: only a plain macro command,
// and only on the System topic or after a record for a workbook.
void ExcelSide::loadWaitingRecords() {
    delivery_.loadWaiting([](const KeptRecord& record) {
        const std::string& command = record.command();
        if (!command.empty() && !isPlainMacroCommand(command)) return false;
        return record.kind == KeptRecord::Kind::Execute ? record.topic == kSystemLinkTopic
                                                        : isWorkbookLinkTopic(record.topic);
    });
}

}  // namespace orvo::excel
