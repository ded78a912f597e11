#pragma once
// POKE_RECORD: one record, with the optional date and time, into one row of the sheet.

#include <string>
#include <string_view>

#include "core/f_main.h"
#include "excel/delivery.h"
#include "excel/notation.h"
#include "platform/process.h"

namespace orvo::excel {

class RecordPoke {
  public:
    RecordPoke(F_MAIN& form, Delivery& delivery, platform::Process& process)
        : form_(form), delivery_(delivery), process_(process) {}
    RecordPoke(const RecordPoke&) = delete;
    RecordPoke& operator=(const RecordPoke&) = delete;

    // Pokes into the range item of the selected notation (the four built-in ones, in
    // order, under "All"): the link set-up and the pokes go to the delivery, which keeps
    // the record until the sheet takes it, then sends `macro` (when not empty) once the
    // pokes are answered. Nothing is reported and the row cursor is left to the caller.
    void POKE_RECORD(const std::string& row, const std::string& column, std::string_view record,
                     const std::string& macro = {});

  private:
    // The record, then a TAB and the date and a TAB and the time when those options are on.
    std::string cellText(std::string_view record) const;

    F_MAIN& form_;
    Delivery& delivery_;
    platform::Process& process_;
};

}  // namespace orvo::excel
