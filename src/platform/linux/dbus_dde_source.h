#pragma once
// The window as a DDE source on the D-Bus session bus: it accepts conversations on one
// topic under one or more application names and hands each command to onExecute, whose
// answer goes back to the client; pokes are refused. Beside it, the plug-in's own object
// takes another copy's request to show the window. Commands, pokes and that request act
// for the user: a program of another user is answered AccessDenied.

#include <QDBusConnection>
#include <memory>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/linux/dbus_dde_server.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform::linux {

// It answers at once, but as a deferred handler: that is the kind whose answers include Busy.
class DbusDdeSource final : public DdeSource, private DeferredDdeHandler {
  public:
    // Serves on the user's session bus, and serves again, with the same names, when the
    // bus comes back after going away.
    DbusDdeSource();
    // Serves on `bus` for as long as it lasts.
    explicit DbusDdeSource(QDBusConnection bus);
    ~DbusDdeSource() override;

    // A copy that finds the name taken waits in the bus's queue and serves once the other
    // copy ends; that counts as set up. A name the bus refuses is reported on standard error.
    bool serve(std::string_view application, std::string_view topic) override;
    // Calls ShowWindow on the plug-in object of the application's bus name.
    bool askToShowWindow(std::string_view application) override;

  private:
    class PluginObject;

    void initiate(const std::string& topic, Answer answer) override;
    void poke(const std::string& topic, const std::string& item, const std::string& data,
              Answer answer) override;
    void execute(const std::string& topic, const std::string& command, Answer answer) override;
    bool servedBy(std::string_view application);
    void rejoin();

    std::unique_ptr<dde_bus::SessionBusLink> link_;  // none when given a bus
    std::vector<std::string> applications_;          // served again after a bus restart
    QDBusConnection bus_;
    std::string topic_;
    std::unique_ptr<DbusDdeServer> server_;
    std::unique_ptr<PluginObject> plugin_;
};

}  // namespace orvo::platform::linux
