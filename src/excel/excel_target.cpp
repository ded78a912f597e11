/*
 * Builds the Excel topic "folder\[workbook]sheet" from the three target fields, keeps each cleaned
 * part in its field's tag and writes the topic into INP_XLS_DIR. Editing a target field marks the
 * status as edited and rebuilds the topic; editing INP_XLS_DIR itself only marks it edited.
 */
#include "excel/excel_target.h"

#include "core/text.h"
#include "excel/dde_status.h"

namespace orvo::excel {

std::string workbookLinkTopic(const F_MAIN& form) {
    return "Excel|" + trimSpaces(form.INP_XLS_DIR.text());
}

bool isWorkbookLinkTopic(std::string_view topic) {
    constexpr std::string_view kApplication = "Excel|";
    if (topic.substr(0, kApplication.size()) != kApplication) return false;
    // For example, "Excel| system " trims to "system", which upper-cases to SYSTEM and is refused,
    // as is a bare "Excel|".
    const std::string workbook = trimSpaces(topic.substr(kApplication.size()));
    return !workbook.empty() && toUpper(workbook) != "SYSTEM";
}

ExcelTarget::ExcelTarget(F_MAIN& form) : form_(form) {
    for (TextBox* field : {&form.INP_EXCEL_PATH, &form.INP_EXCEL_NAME, &form.INP_EXCEL_SHEET}) {
        field->onChange.connect([this] { targetChanged(); });
    }
    form.INP_XLS_DIR.onChange.connect([this] { form_.AFF_DDE_STATUS.setCaption(status::kEdited); });
}

void ExcelTarget::targetChanged() {
    form_.AFF_DDE_STATUS.setCaption(status::kEdited);
    MAKE_EXCEL_TOPIC();
}

void ExcelTarget::MAKE_EXCEL_TOPIC() {
    std::string folder = replaceAll(trimSpaces(form_.INP_EXCEL_PATH.text()), "/", "\\");
    // Brackets are stripped so that the name cannot break the brackets that enclose it in the
    // topic.
    std::string name = removeChar(removeChar(trimSpaces(form_.INP_EXCEL_NAME.text()), '['), ']');
    std::string sheet = trimSpaces(form_.INP_EXCEL_SHEET.text());
    // An empty folder stays empty. For example, "C:/Data" becomes "C:\Data\", which gives the
    // topic "C:\Data\[Book.xlsx]Sheet1".
    if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');

    std::string topic = folder + "[" + name + "]" + sheet;
    form_.INP_EXCEL_PATH.setTag(std::move(folder));
    form_.INP_EXCEL_NAME.setTag(std::move(name));
    form_.INP_EXCEL_SHEET.setTag(std::move(sheet));
    form_.INP_XLS_DIR.setText(std::move(topic));
}

}  // namespace orvo::excel
