#pragma once
// The row position file: the current row (INP_CUR_ROW) kept beside the workbook, one file
// per workbook, so that the next start goes on at the same row. Written at every change
// of the row, read once at start-up.

#include <string>

#include "core/f_main.h"
#include "platform/files.h"

namespace orvo::config {

class RowPositionFile {
  public:
    // Connects the write to every change of INP_CUR_ROW.
    RowPositionFile(F_MAIN& form, platform::Files& files);

    // Sets the row from the first line of the file; "1" when there is none.
    void read();

    // The file of the workbook named by the cleaned copies (the tags of INP_EXCEL_PATH and
    // INP_EXCEL_NAME): folder, name without its last 4 characters, ".POS"; names shorter
    // than that share "C:\PalisadeHostDDE.POS".
    std::string fileName() const;

  private:
    void write();

    F_MAIN& form_;
    platform::Files& files_;
};

}  // namespace orvo::config
