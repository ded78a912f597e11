#pragma once
// LibreOffice Calc as the office, reached through its UNO remote API: the connection to a
// running LibreOffice, the workbooks it has open, their cells and their Basic macros.

#include <memory>
#include <string>

#include "office.h"

namespace orvo::calc_bridge {

// How LibreOffice is told to listen (soffice --accept=...) and how the bridge reaches it.
// A pipe, which only local programs reach, unlike a TCP port that any local user's
// program can open to run macros as the office's user.
inline constexpr const char* kDefaultConnection = "pipe,name=orvo_calc;urp;";

// Points the UNO runtime at LibreOffice's bootstrap settings (its type and service
// registries) unless URE_BOOTSTRAP already names them. Call before any thread starts.
void useLibreOfficeBootstrap();

class LibreOfficeCalc final : public Office {
  public:
    // `connection` as soffice --accept takes it; nothing happens before the first call.
    explicit LibreOfficeCalc(std::string connection);
    ~LibreOfficeCalc() override;

    // Each call connects when not connected. A call that finds the connection lost
    // reconnects once and tries again; one that finds a workbook gone looks again once.
    // Standard error tells when LibreOffice cannot be reached, is reached, or is lost.
    bool reach() override;
    bool hasSheet(const spreadsheet_dde::WorkbookTopic& topic) override;
    bool paste(const spreadsheet_dde::WorkbookTopic& topic, const spreadsheet_dde::CellRange& range,
               std::string_view data) override;
    // Looks in the Standard library of the workbook addressed last (of every open workbook
    // before any was addressed), then in the application's Standard library.
    bool runMacro(const std::string& name) override;

  private:
    struct Uno;
    std::unique_ptr<Uno> uno_;
};

}  // namespace orvo::calc_bridge
