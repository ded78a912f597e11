#pragma once
// The Excel side of the program as the composition root sees it: the Excel target and
// language, the record poke, the row cursor, the commands and test actions, and the
// connection monitor, all sharing the one DDE client link of TXT_DDE. Constructing it
// connects every handler of these controls.

#include <functional>
#include <string>
#include <string_view>

#include "core/f_main.h"
#include "excel/connection_monitor.h"
#include "excel/dde_link.h"
#include "excel/delivery.h"
#include "excel/excel_commands.h"
#include "excel/excel_target.h"
#include "excel/language_choice.h"
#include "excel/record_poke.h"
#include "excel/row_cursor.h"
#include "platform/platform.h"

namespace orvo::excel {

class ExcelSide {
  public:
    // `saveSettings` is the settings save, run after the user has typed the language words;
    // `configFolder` gives the folder of the file of records waiting for the sheet.
    ExcelSide(F_MAIN& form, platform::Platform& platform, std::function<void()> saveSettings,
              std::function<std::string()> configFolder);
    ExcelSide(const ExcelSide&) = delete;
    ExcelSide& operator=(const ExcelSide&) = delete;

    void MAKE_EXCEL_TOPIC() { target_.MAKE_EXCEL_TOPIC(); }
    void POKE_RECORD(const std::string& row, const std::string& column, std::string_view record,
                     const std::string& macro = {}) {
        poke_.POKE_RECORD(row, column, record, macro);
    }
    void EXCEL_EXECUTE(const std::string& command) { commands_.EXCEL_EXECUTE(command); }
    void NEXT_ROW() { cursor_.NEXT_ROW(); }
    void CHECK_ROW_LIMITS() { cursor_.CHECK_ROW_LIMITS(); }
    // Holds the instance's journal for this copy; false when another running copy of the
    // instance holds it.
    bool holdJournal() { return journal_.hold(); }
    // Reads the records that an earlier run left waiting for the sheet.
    void loadWaitingRecords();
    // Before the end: `done` runs once the calls on their way to the sheet are answered.
    void windUp(std::function<void()> done) { delivery_.windUp(std::move(done)); }
    Delivery& delivery() { return delivery_; }
    // Why the journal cannot be written; empty while it can.
    const std::string& journalFault() const { return journal_.fault(); }
    // The folder where the open-file dialog first opens.
    void setFileDialogFolder(std::string folder) {
        commands_.setFileDialogFolder(std::move(folder));
    }

  private:
    F_MAIN& form_;
    DdeLink link_;
    Journal journal_;
    Delivery delivery_;
    ExcelTarget target_;
    LanguageChoice language_;
    RecordPoke poke_;
    RowCursor cursor_;
    ExcelCommands commands_;
    ConnectionMonitor monitor_;
};

}  // namespace orvo::excel
