#pragma once
// The window as a DDE source on the D-Bus session bus: it accepts conversations on one
// topic and hands each command to onExecute, whose answer goes back to the client;
// pokes are refused.

#include <QDBusConnection>
#include <memory>
#include <string>

#include "platform/dde.h"
#include "platform/linux/dbus_dde_server.h"

namespace orvo::platform {

class DbusDdeSource final : public DdeSource, private DdeHandler {
  public:
    // Serves on the user's session bus.
    DbusDdeSource();
    explicit DbusDdeSource(QDBusConnection bus);
    ~DbusDdeSource() override;

    // A copy that finds the name taken waits in the bus's queue and serves once the other
    // copy ends; that counts as set up.
    bool serve(std::string_view application, std::string_view topic) override;

  private:
    bool initiate(const std::string& topic) override;
    bool poke(const std::string& topic, const std::string& item, const std::string& data) override;
    bool execute(const std::string& topic, const std::string& command) override;

    QDBusConnection bus_;
    std::string topic_;
    std::unique_ptr<DbusDdeServer> server_;
};

}  // namespace orvo::platform
