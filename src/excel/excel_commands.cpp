#include "excel/excel_commands.h"

#include <cmath>
#include <cstdio>

#include "core/macro.h"
#include "core/text.h"
#include "excel/excel_target.h"

namespace orvo::excel {

std::string testRecord(const std::string& rowText) {
    const double rounded = std::round(valueOf(rowText));  // a half goes away from zero
    char digits[400];
    std::snprintf(digits, sizeof digits, "%05.0f", std::fabs(rounded));
    return (rounded < 0 ? "-" : "") + std::string(digits);
}

ExcelCommands::ExcelCommands(F_MAIN& form, Delivery& delivery, RecordPoke& poke, RowCursor& cursor,
                             platform::WindowServices& window)
    : form_(form), delivery_(delivery), poke_(poke), cursor_(cursor), window_(window) {
    form.INP_MACRO.onChange.connect([this] { form_.B_MACRO_TST.setEnabled(!macroName().empty()); });
    form.B_MACRO_TST.onClick.connect([this] { testMacro(); });
    form.B_TST_ORVO.onClick.connect([this] { testDde(); });
    form.B_OPEN_FILE.onClick.connect([this] { openFile(); });
    form.SW_NO_DATA.onClick.connect([this] { noDataClicked(); });
}

void ExcelCommands::EXCEL_EXECUTE(const std::string& command) {
    delivery_.send({KeptRecord::Kind::Execute, kSystemLinkTopic, {}, {}, command, {}, {}, {}});
}

std::string ExcelCommands::macroName() const {
    return trimSpaces(form_.INP_MACRO.text());
}

void ExcelCommands::testMacro() {
    EXCEL_EXECUTE(macroCommand(macroName()));
}

void ExcelCommands::testDde() {
    // The row moves on before the record is kept, as at reception: a kill between the two
    // leaves a row unused instead of giving it to the next record too.
    const std::string row = form_.INP_CUR_ROW.text();
    cursor_.NEXT_ROW();
    const std::string macro = macroName();
    poke_.POKE_RECORD(row, form_.INP_THE_COL.text(), testRecord(row),
                      macro.empty() ? "" : macroCommand(macro));
}

void ExcelCommands::openFile() {
    const std::string chosen = window_.openFileDialog(kWorkbookFilter, fileDialogFolder_);
    if (chosen.empty()) return;
    const auto slash = chosen.rfind('\\');
    const std::size_t folderLength = slash == std::string::npos ? 0 : slash + 1;
    form_.INP_EXCEL_PATH.setText(chosen.substr(0, folderLength));
    form_.INP_EXCEL_NAME.setText(chosen.substr(folderLength));
    fileDialogFolder_ = form_.INP_EXCEL_PATH.text();
}

void ExcelCommands::noDataClicked() {
    // Any value but 0 stops the pokes, a greyed box included, so the warning shows for it too.
    const bool noData = form_.SW_NO_DATA.value() != 0;
    form_.FR_DDE.setVisible(!noData);
    form_.FR_NO_DATA.setVisible(noData);
    form_.PIC_NO_DATA.setVisible(noData);
}

}  // namespace orvo::excel
