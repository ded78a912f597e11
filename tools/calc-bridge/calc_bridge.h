#pragma once
// "Excel" on the bus, LibreOffice behind it: reads each DDE request, refuses at once what
// no office could take, and hands the rest to the office worker with a time limit that
// keeps every answer within the clients' own wait; past the limit the answer is "busy".

#include <chrono>

#include "office_worker.h"
#include "platform/linux/dbus_dde_server.h"
#include "spreadsheet_dde.h"

namespace orvo::calc_bridge {

class CalcBridge final : public platform::linux::DeferredDdeHandler {
  public:
    // The time limit of the office's work: the plug-in's client gives up after 3 s.
    static constexpr std::chrono::milliseconds kAnswerWithin{2500};

    CalcBridge(OfficeWorker& worker, spreadsheet_dde::Notation notation);

    // "System" is always served; a workbook topic when the office has that sheet open.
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
