#include "excel/connection_monitor.h"

#include <algorithm>

#include "core/text.h"
#include "excel/dde_status.h"
#include "excel/excel_target.h"

namespace orvo::excel {

ConnectionMonitor::ConnectionMonitor(F_MAIN& form, DdeLink& link, Delivery& delivery,
                                     const platform::Files& files)
    : form_(form), link_(link), delivery_(delivery), files_(files) {
    form.TIM_DDE_CONNECT.onTimer.connect([this] { tick(); });
    form.AFF_DDE_STATUS.onChange.connect([this] { statusChanged(); });
}

void ConnectionMonitor::tick() {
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
    if (outcome != DdeOutcome::Accepted) {
        if (form_.INP_EXCEL_PATH.tag().empty()) {
            return fail(status::kSheetOrFileNameError,
                        {&form_.INP_EXCEL_NAME, &form_.INP_EXCEL_SHEET});
        }
        return fail(status::kSheetNameError, {&form_.INP_EXCEL_SHEET});
    }
    connected();
    delivery_.sheetAnswers();
}

ConnectionMonitor::FileCheck ConnectionMonitor::checkFiles() const {
    const std::string& folder = form_.INP_EXCEL_PATH.tag();
    if (folder.empty()) return FileCheck::Passed;
    const auto names = files_.ordinaryFiles(folder);
    if (!names || names->empty()) return FileCheck::NoFiles;
    const std::string& workbook = form_.INP_EXCEL_NAME.tag();
    const bool found = std::any_of(names->begin(), names->end(), [&](const std::string& name) {
        return equalsNoCase(name, workbook);
    });
    return found ? FileCheck::Passed : FileCheck::NoWorkbook;
}

void ConnectionMonitor::fail(const char* word, std::initializer_list<TextBox*> fields) {
    form_.AFF_DDE_STATUS.setCaption(word);
    for (TextBox* field : fields) field->setBackColour(colours::red);
    form_.B_TST_ORVO.setEnabled(false);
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
