#pragma once
// The spreadsheet stand-in as a DDE server: workbook topics "[Book.xlsx]Sheet" and
// "folder\[Book.xlsx]Sheet", the "System" topic, row-and-column range items in the
// notation of one language, and the commands [RUN("macro")] and [SAVE()].

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/dbus_dde_server.h"
#include "spreadsheet_dde.h"
#include "workbook.h"

namespace orvo::standin {

struct SpreadsheetSettings {
    spreadsheet_dde::Notation notation{'R', 'C'};
    std::vector<std::string> macros;  // names that [RUN("name")] knows
    bool anyMacro = false;            // every name is known
    bool verbose = false;             // every poke is reported
};

class Spreadsheet final : public platform::linux::DdeHandler {
  public:
    // Reports commands (and pokes when verbose) on `out`, one flushed line each.
    Spreadsheet(std::vector<Workbook> workbooks, SpreadsheetSettings settings, std::ostream& out);

    bool serves(const std::string& topic) override;
    bool initiate(const std::string& topic) override;
    // Text separated by TAB characters fills the cells of the range from left to right,
    // a line break starts the next row of the range; what does not fit is dropped.
    bool poke(const std::string& topic, const std::string& item, const std::string& data) override;
    bool execute(const std::string& topic, const std::string& command) override;

    // Writes every changed workbook; false when one could not be written.
    bool saveChanged();
    // Raised after a poke changed cells.
    std::function<void()> onChanged;

  private:
    struct Target {
        Workbook* workbook;
        Workbook::Sheet* sheet;
    };
    std::optional<Target> targetOf(const std::string& topic);
    std::optional<Target> findTarget(std::string_view topic);
    void fill(const Target& target, const spreadsheet_dde::CellRange& range,
              const std::string& data);
    void report(const std::string& line);

    std::vector<Workbook> workbooks_;
    SpreadsheetSettings settings_;
    std::ostream& out_;
    std::unordered_map<std::string, Target> targets_;  // by upper-cased topic
};

}  // namespace orvo::standin
