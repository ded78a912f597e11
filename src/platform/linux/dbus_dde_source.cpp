#include "platform/linux/dbus_dde_source.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdio>

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform::linux {

namespace {
// A copy that is not running waits this long for the running one to answer.
constexpr int kShowWindowTimeoutMs = 3000;
}  // namespace

// The plug-in's own object: ShowWindow, without arguments, and SendAgain, for scripts. A
// session bus may admit other users' programs: a caller of another user is refused, as the
// calls act on the desktop and on the user's workbook.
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
        const bool showWindow =
            message.member() == QLatin1String("ShowWindow") && message.signature().isEmpty();
        const bool sendAgain = message.member() == QLatin1String("SendAgain") &&
                               message.signature() == QLatin1String("uub");
        if (!showWindow && !sendAgain)
            return false;  // the bus library answers with an unknown-method error
        if (!dde_bus::fromThisUser(message, connection)) {
            connection.send(dde_bus::accessDenied(message));
            return true;
        }
        QDBusMessage reply = message.createReply();
        if (showWindow) {
            source_.onShowWindow.emit();
        } else {
            reply << sendAgainRows(message.arguments());
        }
        if (message.isReplyRequired()) connection.send(reply);
        return true;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.orvo.dde.Plugin\">"
            "<method name=\"ShowWindow\"/>"
            "<method name=\"SendAgain\"><arg name=\"first_row\" type=\"u\" direction=\"in\"/>"
            "<arg name=\"last_row\" type=\"u\" direction=\"in\"/>"
            "<arg name=\"with_macros\" type=\"b\" direction=\"in\"/>"
            "<arg name=\"count\" type=\"u\" direction=\"out\"/></method></interface>");
    }

  private:
    // SendAgain(first_row, last_row, with_macros) -> count.
    uint sendAgainRows(const QVariantList& arguments) const {
        if (!source_.onSendAgain) return 0;
        return static_cast<uint>(source_.onSendAgain(
            arguments.at(0).toUInt(), arguments.at(1).toUInt(), arguments.at(2).toBool()));
    }

    QDBusConnection bus_;
    DdeSource& source_;
    bool registered_ = false;
};

DbusDdeSource::DbusDdeSource()
    : link_(std::make_unique<dde_bus::SessionBusLink>([this] { rejoin(); })), bus_(link_->bus()) {}

DbusDdeSource::DbusDdeSource(QDBusConnection bus) : bus_(std::move(bus)) {}

DbusDdeSource::~DbusDdeSource() = default;

// The bus went away or came back: the objects and names of the old connection go with it;
// on a new one they are taken again, queues included.
void DbusDdeSource::rejoin() {
    plugin_.reset();
    server_.reset();
    bus_ = link_->bus();
    if (!bus_.isConnected()) return;
    for (const std::string& application : applications_) servedBy(application);
}

bool DbusDdeSource::serve(std::string_view application, std::string_view topic) {
    topic_ = topic;
    if (link_) applications_.emplace_back(application);
    const bool served = servedBy(application);
    if (!served && dde_bus::usable(bus_)) {
        std::fprintf(stderr, "Cannot serve DDE on the bus name %s: the bus refused it.\n",
                     busNameFor(application).c_str());
        std::fflush(stderr);
    }
    return served;
}

bool DbusDdeSource::servedBy(std::string_view application) {
    if (server_) return server_->serveAlso(application);
    auto server =
        std::make_unique<DbusDdeServer>(bus_, application, static_cast<DeferredDdeHandler&>(*this));
    server->refuseOtherUsers();  // commands go to the host on the user's behalf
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

void DbusDdeSource::initiate(const std::string& topic, Answer answer) {
    answer(acceptedOrRefused(equalsNoCase(topic, topic_)));
}

// Only the one topic is served; it takes commands, not data.
void DbusDdeSource::poke(const std::string& topic, const std::string&, const std::string&,
                         Answer answer) {
    answer(equalsNoCase(topic, topic_) ? DdeAnswer::Refused : DdeAnswer::NoConversation);
}

void DbusDdeSource::execute(const std::string& topic, const std::string& command, Answer answer) {
    if (!equalsNoCase(topic, topic_)) return answer(DdeAnswer::NoConversation);
    switch (takeExecute(command)) {
        case ExecuteAnswer::Queued:
            return answer(DdeAnswer::Accepted);
        case ExecuteAnswer::Busy:
            return answer(DdeAnswer::Busy);
        case ExecuteAnswer::NotProcessed:
            break;
    }
    answer(DdeAnswer::Refused);
}

}  // namespace orvo::platform::linux
