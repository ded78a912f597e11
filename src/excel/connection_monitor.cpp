#include "excel/connection_monitor.h"

#include "core/text.h"
#include "excel/dde_status.h"
#include "excel/excel_target.h"

namespace orvo::excel {

ConnectionMonitor::ConnectionMonitor(F_MAIN& form, DdeLink& link, Delivery& delivery,
                                     const platform::Files& files)
    : form_(form), link_(link), delivery_(delivery), files_(files) {
    form.TIM_DDE_CONNECT.onTimer.connect([this] { tick(); });
    form.AFF_DDE_STATUS.onChange.connect([this] { statusChanged(); });
    delivery.onSheetHeld.connect([this](DdeOutcome outcome) { sheetHeld(outcome); });
}

void ConnectionMonitor::tick() {
    delivery_.monitorTick();
    // A sheet that has not answered the last tick yet is not asked again.
    if (opening_) return;
    if (form_.SW_NO_DATA.value() == 1) {
        link_.setLinkMode(LinkMode::None);
        return;
    }
    switch (checkFiles()) {
        case FileCheck::NoFiles:
            return fail(status::kPathError, {&form_.INP_EXCEL_PATH});
        case FileCheck::NoWorkbook:
            return fail(status::kFileNameError, {&form_.INP_EXCEL_NAME});
        case FileCheck::Passed:
            break;
    }
    opening_ = true;
    link_.setUp(workbookLinkTopic(form_), [this](DdeOutcome outcome) { opened(outcome); });
}

void ConnectionMonitor::opened(DdeOutcome outcome) {
    opening_ = false;
    delivery_.monitorAnswered(outcome);
    if (outcome == DdeOutcome::Busy || outcome == DdeOutcome::NoAnswer) return sheetHeld(outcome);
    if (outcome != DdeOutcome::Accepted) {
        if (form_.INP_EXCEL_PATH.tag().empty()) {
            return fail(status::kSheetOrFileNameError,
                        {&form_.INP_EXCEL_NAME, &form_.INP_EXCEL_SHEET});
        }
        return fail(status::kSheetNameError, {&form_.INP_EXCEL_SHEET});
    }
    connected();
}

// A folder that holds the workbook holds an ordinary file; only a workbook not found
// asks whether the folder holds any.
ConnectionMonitor::FileCheck ConnectionMonitor::checkFiles() {
    const std::string& folder = form_.INP_EXCEL_PATH.tag();
    if (folder.empty()) return FileCheck::Passed;
    if (workbookFound(folder, form_.INP_EXCEL_NAME.tag())) return FileCheck::Passed;
    return files_.holdsOrdinaryFiles(folder).value_or(false) ? FileCheck::NoWorkbook
                                                             : FileCheck::NoFiles;
}

// The workbook is looked up directly, never by listing the folder, which may hold many
// thousands of files. A name typed in another case than the folder spells it is found
// once by a search; later ticks look up the spelling found, which takes one look-up.
bool ConnectionMonitor::workbookFound(const std::string& folder, const std::string& workbook) {
    const bool cached = match_.folder == folder && toUpper(match_.name) == toUpper(workbook);
    const auto found = files_.findOrdinaryFile(folder, cached ? match_.name : workbook);
    if (found) match_ = {folder, *found};
    return found.has_value();
}

void ConnectionMonitor::fail(const char* word, std::initializer_list<TextBox*> fields) {
    form_.AFF_DDE_STATUS.setCaption(word);
    for (TextBox* field : fields) field->setBackColour(colours::red);
    form_.B_TST_ORVO.setEnabled(false);
}

void ConnectionMonitor::sheetHeld(DdeOutcome outcome) {
    fail(outcome == DdeOutcome::Busy ? status::kExcelBusy : status::kExcelNotAnswering, {});
}

void ConnectionMonitor::connected() {
    for (TextBox* field : {&form_.INP_EXCEL_PATH, &form_.INP_EXCEL_NAME, &form_.INP_EXCEL_SHEET}) {
        field->setBackColour(colours::green);
    }
    form_.B_TST_ORVO.setEnabled(true);
    form_.AFF_DDE_STATUS.setCaption(status::kConnect);
}

void ConnectionMonitor::statusChanged() {
    const bool connect = form_.AFF_DDE_STATUS.caption() == status::kConnect;
    form_.AFF_DDE_STATUS.setBackColour(connect ? colours::green : colours::red);
}

}  // namespace orvo::excel
