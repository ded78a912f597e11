#pragma once
// The row cursor: the first and last row, the first column and the current row, the
// range rule that brings them into range, the step to the next row and the resets.

#include "core/f_main.h"

namespace orvo::excel {

class RowCursor {
  public:
    explicit RowCursor(F_MAIN& form);
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    // Brings the four fields into range, each step reading the fields afresh.
    void CHECK_ROW_LIMITS();
    // The current row moves on by one and wraps to the first row after the last.
    void NEXT_ROW();

  private:
    // The current row becomes the first row's text, as typed.
    void resetToFirstRow();
    void statusChanged();

    F_MAIN& form_;
    bool sheetLost_ = true;  // not reached since the last CONNECT (or never)
};

}  // namespace orvo::excel
