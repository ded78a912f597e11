#pragma once
// The Excel target: the folder, workbook and sheet fields, their cleaned copies (the
// fields' tags) and the Excel topic in INP_XLS_DIR.

#include <string>
#include <string_view>

#include "core/f_main.h"

namespace orvo::excel {

// The link topic of the workbook conversation: "Excel|" + the Excel topic without
// blanks at either end.
std::string workbookLinkTopic(const F_MAIN& form);

inline constexpr const char* kSystemLinkTopic = "Excel|System";

// True for a link topic that names a workbook of the spreadsheet program: "Excel|" and a
// topic other than System.
bool isWorkbookLinkTopic(std::string_view topic);

class ExcelTarget {
  public:
    explicit ExcelTarget(F_MAIN& form);
    ExcelTarget(const ExcelTarget&) = delete;
    ExcelTarget& operator=(const ExcelTarget&) = delete;

    // Cleans the three target fields into their tags and builds the Excel topic.
    void MAKE_EXCEL_TOPIC();

  private:
    void targetChanged();

    F_MAIN& form_;
};

}  // namespace orvo::excel
