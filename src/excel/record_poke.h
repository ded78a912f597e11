#pragma once
// POKE_RECORD: one record, with the optional date and time, into one row of the sheet.

#include <string>
#include <string_view>

#include "core/f_main.h"
#include "excel/dde_link.h"
#include "excel/notation.h"
#include "platform/process.h"

namespace orvo::excel {

class RecordPoke {
  public:
    RecordPoke(F_MAIN& form, DdeLink& link, platform::Process& process)
        : form_(form), link_(link), process_(process) {}
    RecordPoke(const RecordPoke&) = delete;
    RecordPoke& operator=(const RecordPoke&) = delete;

    // Pokes into the range item of the selected notation (the four built-in ones, in
    // order, under "All"). A failing step is skipped; nothing is reported and the row
    // cursor is left to the caller.
    void POKE_RECORD(const std::string& row, const std::string& column, std::string_view record);

  private:
    // The record, then a TAB and the date and a TAB and the time when those options are on.
    std::string cellText(std::string_view record) const;
    void pokeInto(const Notation& notation, const std::string& row, const std::string& column,
                  const std::string& last);

    F_MAIN& form_;
    DdeLink& link_;
    platform::Process& process_;
};

}  // namespace orvo::excel
