#pragma once
// The row position file: the current row (INP_CUR_ROW) kept beside the workbook, one file
// per workbook, so that the next start goes on at the same row. Written at every change
// of the row, read once at start-up.

#include <string>

#include "core/f_main.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvo::config {

class RowPositionFile {
  public:
    // Connects the write to every change of INP_CUR_ROW. A first line that is no row is
    // reported through `process`.
    RowPositionFile(F_MAIN& form, platform::Files& files, platform::Process& process);

    // Sets the row from the first line of the file; "1" when there is no file or it has no
    // line. A first line that is not a row of the range (INP_MIN_ROW to INP_MAX_ROW) gives
    // the range's first row, with a line on standard error: the file lies beside the
    // workbook, where others may write, and is read as data.
    void read();

    // The file of the workbook named by the cleaned copies (the tags of INP_EXCEL_PATH and
    // INP_EXCEL_NAME): folder, name without its last 4 characters, ".POS"; names shorter
    // than that share "C:\PalisadeHostDDE.POS".
    std::string fileName() const;

  private:
    void write();
    bool isRowOfTheRange(const std::string& line) const;
    std::string firstRowOfTheRange() const;

    F_MAIN& form_;
    platform::Files& files_;
    platform::Process& process_;
};

}  // namespace orvo::config
