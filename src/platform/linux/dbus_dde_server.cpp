/*
 * Serves DDE conversations on a Qt D-Bus connection. start registers one virtual object at the DDE
 * path and requests the application's bus name, serveAlso adds further names for that same object,
 * and the destructor releases them all. handleMessage accepts only Initiate, Poke and Execute with
 * their exact signatures, may deny non-Initiate calls from other users, and hands the rest to
 * dispatch. dispatch decodes the arguments for a deferred handler, whose Answer callback later
 * sends the reply. A plain DdeHandler is wrapped in ImmediateAnswers, so both kinds of handler
 * take the same deferred path.
 */
#include "platform/linux/dbus_dde_server.h"

#include <QDBusMessage>

#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform::linux {

namespace {

// A blocking call to the bus daemon. The returned message may be an error reply, so callers check
// its type before trusting its arguments.
QDBusMessage callBusDaemon(const QDBusConnection& bus, const QString& method,
                           const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return bus.call(message);
}

// RequestName answers: 1 primary owner, 2 in the queue, 4 already the owner.
constexpr uint kPrimaryOwner = 1, kInQueue = 2, kAlreadyOwner = 4;
// No flags: queue behind the owner, and do not let a later server take the name away.
constexpr uint kQueueWithoutReplacement = 0;

// Adapts a synchronous DdeHandler: each answer is given inside the call itself, before the method
// returns.
class ImmediateAnswers final : public DeferredDdeHandler {
  public:
    explicit ImmediateAnswers(DdeHandler& handler) : handler_(handler) {}
    void initiate(const std::string& topic, Answer answer) override {
        answer(acceptedOrRefused(handler_.initiate(topic)));
    }
    void poke(const std::string& topic, const std::string& item, const std::string& data,
              Answer answer) override {
        answer(pokeAnswer(handler_, topic, item, data));
    }
    void execute(const std::string& topic, const std::string& command, Answer answer) override {
        answer(executeAnswer(handler_, topic, command));
    }

  private:
    DdeHandler& handler_;
};

// Refused becomes NoConversation for Initiate but NotProcessed for Poke and Execute. The client
// reads NotProcessed as a final refusal, and a refused opening as nobody being there.
QDBusMessage replyTo(const QDBusMessage& call, DdeAnswer answer) {
    switch (answer) {
        case DdeAnswer::Accepted:
            return call.createReply();
        case DdeAnswer::Busy:
            return call.createErrorReply(dde_bus::kBusy, QStringLiteral("The server is busy"));
        case DdeAnswer::NoConversation:
            return call.createErrorReply(dde_bus::kNoConversation,
                                         QStringLiteral("The topic is not served"));
        case DdeAnswer::Refused:
            break;
    }
    const QString refusal = call.member() == QLatin1String("Initiate") ? dde_bus::kNoConversation
                                                                       : dde_bus::kNotProcessed;
    return call.createErrorReply(refusal, QStringLiteral("Refused by the server"));
}

}  // namespace

DdeAnswer pokeAnswer(DdeHandler& handler, const std::string& topic, const std::string& item,
                     const std::string& data) {
    // An unserved topic is answered before the handler's poke runs, so poke and execute only ever
    // see topics the handler serves.
    if (!handler.serves(topic)) return DdeAnswer::NoConversation;
    return acceptedOrRefused(handler.poke(topic, item, data));
}

DdeAnswer executeAnswer(DdeHandler& handler, const std::string& topic, const std::string& command) {
    if (!handler.serves(topic)) return DdeAnswer::NoConversation;
    return acceptedOrRefused(handler.execute(topic, command));
}

// handler_ refers to the adapter owned by immediate_, so both constructors leave the rest of the
// class working through a DeferredDdeHandler.
DbusDdeServer::DbusDdeServer(QDBusConnection bus, std::string_view application, DdeHandler& handler)
    : bus_(std::move(bus)),
      busNames_{QString::fromLatin1(busNameFor(application))},
      immediate_(std::make_unique<ImmediateAnswers>(handler)),
      handler_(*immediate_) {}

DbusDdeServer::DbusDdeServer(QDBusConnection bus, std::string_view application,
                             DeferredDdeHandler& handler)
    : bus_(std::move(bus)),
      busNames_{QString::fromLatin1(busNameFor(application))},
      handler_(handler) {}

DbusDdeServer::~DbusDdeServer() {
    // A server that never started registered nothing and owns no names, so there is nothing to
    // undo.
    if (!started_) return;
    bus_.unregisterObject(dde_bus::kObjectPath);
    for (const QString& name : busNames_)
        callBusDaemon(bus_, QStringLiteral("ReleaseName"), {name});
}

bool DbusDdeServer::start() {
    if (started_) return true;
    if (!dde_bus::usable(bus_)) return false;
    if (!bus_.registerVirtualObject(dde_bus::kObjectPath, this)) return false;
    // Unregistering after a refused name leaves nothing behind, so start can be called again
    // later.
    if (!requestName(busNames_.front())) {
        bus_.unregisterObject(dde_bus::kObjectPath);
        return false;
    }
    started_ = true;
    return true;
}

// Every name of this connection reaches the one object, so a new name needs no new object.
bool DbusDdeServer::serveAlso(std::string_view application) {
    const QString name = QString::fromLatin1(busNameFor(application));
    // Names are only requested once the object exists. A name already served returns true without
    // asking the bus again.
    if (!started_) return false;
    if (busNames_.contains(name)) return true;
    if (!requestName(name)) return false;
    busNames_.append(name);
    return true;
}

bool DbusDdeServer::requestName(const QString& busName) {
    const QDBusMessage reply =
        callBusDaemon(bus_, QStringLiteral("RequestName"), {busName, kQueueWithoutReplacement});
    // On an error reply value(0) gives 0, which matches no answer code. Being in the queue counts
    // as success: the name arrives once the current owner releases it.
    const uint answer = reply.arguments().value(0).toUInt();
    return reply.type() == QDBusMessage::ReplyMessage &&
           (answer == kPrimaryOwner || answer == kInQueue || answer == kAlreadyOwner);
}

// Compares the name's current owner with this connection's unique name, so a server still queued
// reports false.
bool DbusDdeServer::ownsName() const {
    const QDBusMessage reply =
        callBusDaemon(bus_, QStringLiteral("GetNameOwner"), {busNames_.front()});
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).toString() == bus_.baseService();
}

bool DbusDdeServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // An empty interface is accepted because D-Bus lets a caller omit it.
    if (!message.interface().isEmpty() && message.interface() != dde_bus::kInterface) return false;
    const QString member = message.member();
    const QString signature = message.signature();
    const bool known = (member == QLatin1String("Initiate") && signature == QLatin1String("s")) ||
                       (member == QLatin1String("Poke") && signature == QLatin1String("ssay")) ||
                       (member == QLatin1String("Execute") && signature == QLatin1String("say"));
    if (!known) return false;  // the bus library answers with an unknown-method error
    // Initiate is let through from any user; only the calls that carry data are checked against
    // the caller's user.
    if (otherUsersRefused_ && member != QLatin1String("Initiate") &&
        !dde_bus::fromThisUser(message, connection)) {
        connection.send(dde_bus::accessDenied(message));
        return true;
    }

    // The lambda copies the message and the connection so the reply can still be sent after
    // handleMessage has returned. Calls marked no-reply get no answer.
    dispatch(message, [message, connection](DdeAnswer answer) {
        if (!message.isReplyRequired()) return;
        connection.send(replyTo(message, answer));
    });
    return true;
}

void DbusDdeServer::dispatch(const QDBusMessage& message, DeferredDdeHandler::Answer answer) {
    const QList<QVariant> arguments = message.arguments();
    // A topic that does not decode reads as no conversation, while a bad item is Refused, so a
    // Poke with an undecodable item reaches the client as NotProcessed.
    const std::optional<std::string> topic = dde_bus::fromBusText(arguments.at(0).toString());
    if (!topic) return answer(DdeAnswer::NoConversation);
    const QString member = message.member();
    if (member == QLatin1String("Initiate")) return handler_.initiate(*topic, std::move(answer));
    if (member == QLatin1String("Execute")) {
        return handler_.execute(*topic, dde_bus::commandFromBusBytes(arguments.at(1).toByteArray()),
                                std::move(answer));
    }
    // Only Poke can reach this point, since handleMessage admitted only the ssay signature for it.
    const std::optional<std::string> item = dde_bus::fromBusText(arguments.at(1).toString());
    if (!item) return answer(DdeAnswer::Refused);
    handler_.poke(*topic, *item, dde_bus::fromBusBytes(arguments.at(2).toByteArray()),
                  std::move(answer));
}

// The same description is returned whatever path is asked about.
QString DbusDdeServer::introspect(const QString&) const {
    return dde_bus::kServerIntrospection;
}

}  // namespace orvo::platform::linux
