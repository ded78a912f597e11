#include "platform/linux/dbus_dde_client.h"

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform {

namespace {
bool nameHasNoOwner(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
}  // namespace

DbusDdeClient::DbusDdeClient() : bus_(dde_bus::sessionBus()) {}

DbusDdeClient::DbusDdeClient(QDBusConnection bus) : bus_(std::move(bus)) {}

QDBusMessage DbusDdeClient::call(const QString& service, const QString& method,
                                 const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, dde_bus::kObjectPath, dde_bus::kInterface, method);
    message.setArguments(arguments);
    // Block, not BlockWithGui: no window event runs inside a DDE call.
    return bus_.call(message, QDBus::Block, timeoutMs_);
}

QDBusMessage DbusDdeClient::callInitiate(const QString& busName, const QString& topic) {
    return call(busName, QStringLiteral("Initiate"), {topic});
}

bool DbusDdeClient::initiate(std::string_view application, std::string_view topic) {
    conversation_.reset();
    if (!dde_bus::usable(bus_)) return false;

    const std::string key = toUpper(application);
    const auto cached = busNames_.find(key);
    QString busName =
        cached != busNames_.end() ? cached->second : QString::fromLatin1(busNameFor(application));
    const QString topicText = dde_bus::toBusText(topic);

    QDBusMessage reply = callInitiate(busName, topicText);
    if (nameHasNoOwner(reply)) {
        // Nobody owns the name in this case: look for the application under another case.
        busNames_.erase(key);
        const std::optional<QString> variant = ownedCaseVariant(application, busName);
        if (!variant) return false;
        busName = *variant;
        reply = callInitiate(busName, topicText);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    busNames_[key] = busName;
    // The conversation stays with the server that answered, as a DDE conversation does.
    conversation_ = Conversation{reply.service().isEmpty() ? busName : reply.service(), topicText};
    return true;
}

std::optional<QString> DbusDdeClient::ownedCaseVariant(std::string_view application,
                                                       const QString& except) {
    const QDBusMessage list = bus_.call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
        QDBus::Block, timeoutMs_);
    if (list.type() != QDBusMessage::ReplyMessage || list.arguments().isEmpty())
        return std::nullopt;
    for (const QString& name : list.arguments().constFirst().toStringList()) {
        if (name != except && servesApplication(name.toStdString(), application)) return name;
    }
    return std::nullopt;
}

bool DbusDdeClient::conversationCall(const QString& method, const QList<QVariant>& arguments) {
    if (!conversation_ || !dde_bus::usable(bus_)) return false;
    const QDBusMessage reply = call(conversation_->server, method, arguments);
    // The server has gone: so has the conversation.
    if (nameHasNoOwner(reply)) conversation_.reset();
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DbusDdeClient::poke(std::string_view item, std::string_view data) {
    if (!conversation_) return false;
    return conversationCall(QStringLiteral("Poke"), {conversation_->topic, dde_bus::toBusText(item),
                                                     dde_bus::toBusBytes(data)});
}

bool DbusDdeClient::execute(std::string_view command) {
    if (!conversation_) return false;
    return conversationCall(QStringLiteral("Execute"),
                            {conversation_->topic, dde_bus::toBusBytes(command)});
}

}  // namespace orvo::platform
