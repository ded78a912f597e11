#pragma once
// Commands to Excel and the test actions: EXCEL_EXECUTE on the System topic, the macro
// command after each record, Test Macro, Test DDE, the open-file action and the
// "Sent no data" switch.

#include <string>

#include "core/f_main.h"
#include "excel/delivery.h"
#include "excel/record_poke.h"
#include "excel/row_cursor.h"
#include "platform/window_services.h"

namespace orvo::excel {

// The workbook dialog's filter, "description|patterns" pairs: Excel's own files first, then
// every spreadsheet file the LibreOffice bridge opens.
inline constexpr const char* kWorkbookFilter =
    "Excel Files (*.xl*)|*.xl*|"
    "Spreadsheets (*.xls;*.xlsx;*.xlsm;*.ods)|*.xls;*.xlsx;*.xlsm;*.ods";

// The test record: the value of the row text with at least five digits, rounded as the
// "00000" number format rounds (a half away from zero): "7" gives "00007".
std::string testRecord(const std::string& rowText);

class ExcelCommands {
  public:
    ExcelCommands(F_MAIN& form, Delivery& delivery, RecordPoke& poke, RowCursor& cursor,
                  platform::WindowServices& window);
    ExcelCommands(const ExcelCommands&) = delete;
    ExcelCommands& operator=(const ExcelCommands&) = delete;

    // Sends the command on "Excel|System" through the delivery, which keeps it until the
    // sheet answers; nothing is reported.
    void EXCEL_EXECUTE(const std::string& command);
    // Where the open-file dialog starts; follows the chosen folder for the rest of the run.
    void setFileDialogFolder(std::string folder) { fileDialogFolder_ = std::move(folder); }

  private:
    std::string macroName() const;
    void testMacro();
    void testDde();
    void openFile();
    void noDataClicked();

    F_MAIN& form_;
    Delivery& delivery_;
    RecordPoke& poke_;
    RowCursor& cursor_;
    platform::WindowServices& window_;
    std::string fileDialogFolder_;
};

}  // namespace orvo::excel
