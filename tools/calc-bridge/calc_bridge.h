#pragma once
// "Excel" on the bus, LibreOffice behind it: reads each DDE request, refuses at once what
// no office could take, and hands the rest to the office worker, which answers each when
// the office has done it, as a spreadsheet program does. A request that finds LibreOffice
// unreachable is answered as a sheet program that is not running: no conversation, and a
// poke or command that was never started is "busy".

#include "office_worker.h"
#include "platform/linux/dbus_dde_server.h"
#include "spreadsheet_dde.h"

namespace orvo::calc_bridge {

class CalcBridge final : public platform::linux::DeferredDdeHandler {
  public:
    CalcBridge(OfficeWorker& worker, spreadsheet_dde::Notation notation);

    // "System" while the office can be reached; a workbook topic when the office has that
    // sheet open.
    void initiate(const std::string& topic, Answer answer) override;
    // A range item of the bridge's notation on a workbook topic.
    void poke(const std::string& topic, const std::string& item, const std::string& data,
              Answer answer) override;
    // [RUN("name")] on "System", for a Basic macro name.
    void execute(const std::string& topic, const std::string& command, Answer answer) override;

  private:
    OfficeWorker& worker_;
    spreadsheet_dde::Notation notation_;
};

// A Basic name: an ASCII letter or "_", then letters, digits and "_". Only such a name
// goes into a script address, so a client cannot choose another language or location.
bool isBasicName(std::string_view name);

}  // namespace orvo::calc_bridge
