#pragma once
// The spreadsheet program that the bridge hands its requests to. One thread uses it; any
// call may take long or never return when the program hangs.

#include <string>
#include <string_view>

#include "spreadsheet_dde.h"

namespace orvo::calc_bridge {

class Office {
  public:
    virtual ~Office() = default;
    // Connects when not connected; false when the program cannot be reached.
    virtual bool reach() = 0;
    // True when an open workbook and its sheet answer to the topic.
    virtual bool hasSheet(const spreadsheet_dde::WorkbookTopic& topic) = 0;
    // Pastes TAB-separated text into the range of the topic's sheet: numbers as numbers,
    // anything else as text.
    virtual bool paste(const spreadsheet_dde::WorkbookTopic& topic,
                       const spreadsheet_dde::CellRange& range, std::string_view data) = 0;
    // Runs the Basic macro of that name; false when there is none or it failed.
    virtual bool runMacro(const std::string& name) = 0;
};

}  // namespace orvo::calc_bridge
