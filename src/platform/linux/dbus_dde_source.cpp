#include "platform/linux/dbus_dde_source.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <cstdio>

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform {

namespace {
// A copy that is not running waits this long for the running one to answer.
constexpr int kShowWindowTimeoutMs = 3000;
}  // namespace

// The plug-in's own object: ShowWindow, without arguments. The session bus admits only its
// user's programs; the caller's user is checked all the same, as the call acts on the
// desktop.
class DbusDdeSource::PluginObject final : public QDBusVirtualObject {
  public:
    PluginObject(QDBusConnection bus, DdeSource& source) : bus_(std::move(bus)), source_(source) {}
    ~PluginObject() override {
        if (registered_) bus_.unregisterObject(dde_bus::kPluginPath);
    }
    PluginObject(const PluginObject&) = delete;
    PluginObject& operator=(const PluginObject&) = delete;

    void publish() { registered_ = bus_.registerVirtualObject(dde_bus::kPluginPath, this); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (!message.interface().isEmpty() && message.interface() != dde_bus::kPluginInterface)
            return false;
        if (message.member() != QLatin1String("ShowWindow") || !message.signature().isEmpty())
            return false;  // the bus library answers with an unknown-method error
        if (!fromThisUser(message, connection)) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("Not this program's user")));
            return true;
        }
        source_.onShowWindow.emit();
        if (message.isReplyRequired()) connection.send(message.createReply());
        return true;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.orvo.dde.Plugin\">"
            "<method name=\"ShowWindow\"/></interface>");
    }

  private:
    static bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection) {
        const QDBusConnectionInterface* daemon = connection.interface();
        if (daemon == nullptr) return false;
        const QDBusReply<uint> user = daemon->serviceUid(message.service());
        return user.isValid() && user.value() == ::geteuid();
    }

    QDBusConnection bus_;
    DdeSource& source_;
    bool registered_ = false;
};

DbusDdeSource::DbusDdeSource() : bus_(dde_bus::sessionBus()) {}

DbusDdeSource::DbusDdeSource(QDBusConnection bus) : bus_(std::move(bus)) {}

DbusDdeSource::~DbusDdeSource() = default;

bool DbusDdeSource::serve(std::string_view application, std::string_view topic) {
    const bool served = servedBy(application, topic);
    if (!served && dde_bus::usable(bus_)) {
        std::fprintf(stderr, "Cannot serve DDE on the bus name %s: the bus refused it.\n",
                     busNameFor(application).c_str());
        std::fflush(stderr);
    }
    return served;
}

bool DbusDdeSource::servedBy(std::string_view application, std::string_view topic) {
    topic_ = topic;
    if (server_) return server_->serveAlso(application);
    auto server =
        std::make_unique<DbusDdeServer>(bus_, application, static_cast<DdeHandler&>(*this));
    if (!server->start()) return false;
    server_ = std::move(server);
    plugin_ = std::make_unique<PluginObject>(bus_, *this);
    plugin_->publish();
    return true;
}

bool DbusDdeSource::askToShowWindow(std::string_view application) {
    if (!dde_bus::usable(bus_)) return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(busNameFor(application)), dde_bus::kPluginPath,
        dde_bus::kPluginInterface, QStringLiteral("ShowWindow"));
    return bus_.call(call, QDBus::Block, kShowWindowTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool DbusDdeSource::initiate(const std::string& topic) {
    return equalsNoCase(topic, topic_);
}

bool DbusDdeSource::poke(const std::string&, const std::string&, const std::string&) {
    return false;
}

bool DbusDdeSource::execute(const std::string& topic, const std::string& command) {
    if (!equalsNoCase(topic, topic_)) return false;
    return takeExecute(command);
}

}  // namespace orvo::platform
