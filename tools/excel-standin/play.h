#pragma once
// What the stand-in plays besides a spreadsheet program that answers: a busy one (every
// call answers org.orvo.dde.Error.Busy, as Excel does while its user edits a cell) and an
// absent one (its bus name left, as when the program is closed). A hung one needs no
// help: a stopped process (SIGSTOP) answers nothing until it goes on (SIGCONT).

#include <QDBusConnection>
#include <optional>
#include <ostream>
#include <string>

#include "platform/linux/dbus_dde_server.h"

namespace orvo::standin {

class Play final : public platform::linux::DeferredDdeHandler {
  public:
    // `report`, when given, gets a line "BUSY <call> <topic>[ <item>]" for each call
    // answered busy.
    Play(QDBusConnection bus, std::string application, platform::linux::DdeHandler& spreadsheet,
         std::ostream* report);

    // Serves the application's bus name; false when the bus refuses.
    bool start();
    const QString& busName() const { return busName_; }
    bool ownsName() const { return server_ && server_->ownsName(); }

    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    bool absent() const { return !server_; }
    // Leaves the bus name, or takes it again; false when taking it again fails.
    bool setAbsent(bool absent);

    void initiate(const std::string& topic, Answer answer) override;
    void poke(const std::string& topic, const std::string& item, const std::string& data,
              Answer answer) override;
    void execute(const std::string& topic, const std::string& command, Answer answer) override;

  private:
    // Busy: tells so and answers Busy; true. Otherwise false.
    bool answeredBusy(const std::string& call, const Answer& answer);

    QDBusConnection bus_;
    std::string application_;
    platform::linux::DdeHandler& spreadsheet_;
    QString busName_;
    std::ostream* report_;
    std::optional<platform::linux::DbusDdeServer> server_;
    bool busy_ = false;
};

}  // namespace orvo::standin
