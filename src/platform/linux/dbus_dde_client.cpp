#include "platform/linux/dbus_dde_client.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform {

namespace {

bool nameHasNoOwner(const QString& error) {
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

DdeOutcome outcomeOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) return DdeOutcome::Accepted;
    const QString error = reply.errorName();
    if (error == dde_bus::kNotProcessed) return DdeOutcome::Refused;
    if (error == dde_bus::kBusy) return DdeOutcome::Busy;
    if (error == dde_bus::kNoConversation || nameHasNoOwner(error) ||
        error == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return DdeOutcome::Unreachable;
    }
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        error == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        return DdeOutcome::NoAnswer;
    }
    return DdeOutcome::Refused;  // an answer that takes nothing, such as an unknown method
}

}  // namespace

DbusDdeClient::DbusDdeClient() : bus_(dde_bus::sessionBus()) {}

DbusDdeClient::DbusDdeClient(QDBusConnection bus) : bus_(std::move(bus)) {}

DbusDdeClient::~DbusDdeClient() {
    calls_.clear();
}

void DbusDdeClient::initiate(std::string_view application, std::string_view topic,
                             Completion done) {
    auto conversation = std::make_shared<Conversation>();
    conversation_ = conversation;
    conversation->application = toUpper(application);
    conversation->topic = dde_bus::toBusText(topic);
    if (!dde_bus::usable(bus_))
        return failAtOnce(conversation, DdeOutcome::Unreachable, std::move(done));
    const std::optional<QString> busName = busNameOf(application, conversation->application);
    if (!busName) return failAtOnce(conversation, DdeOutcome::Unreachable, std::move(done));
    conversation->busName = *busName;
    conversation->server = *busName;
    send(conversation, true, QStringLiteral("Initiate"), {conversation->topic}, std::move(done));
}

void DbusDdeClient::poke(std::string_view item, std::string_view data, Completion done) {
    conversationCall(QStringLiteral("Poke"), {dde_bus::toBusText(item), dde_bus::toBusBytes(data)},
                     std::move(done));
}

void DbusDdeClient::execute(std::string_view command, Completion done) {
    conversationCall(QStringLiteral("Execute"), {dde_bus::toBusBytes(command)}, std::move(done));
}

void DbusDdeClient::conversationCall(const QString& method, QList<QVariant> arguments,
                                     Completion done) {
    if (!conversation_) return failAtOnce(nullptr, DdeOutcome::Unreachable, std::move(done));
    if (conversation_->ended)
        return failAtOnce(conversation_, *conversation_->ended, std::move(done));
    arguments.prepend(conversation_->topic);
    send(conversation_, false, method, arguments, std::move(done));
}

void DbusDdeClient::send(std::shared_ptr<Conversation> conversation, bool opening,
                         const QString& method, const QList<QVariant>& arguments, Completion done) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        conversation->server, dde_bus::kObjectPath, dde_bus::kInterface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = bus_.asyncCall(message, timeoutMs_);
    auto* watcher = new QDBusPendingCallWatcher(pending, &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this, watcher] {
        watcher->deleteLater();
        settle();
    });
    calls_.push_back(
        {std::move(conversation), opening, std::move(pending), std::nullopt, std::move(done)});
}

// The outcome waits its turn: it runs from the event loop, after the calls before it.
void DbusDdeClient::failAtOnce(std::shared_ptr<Conversation> conversation, DdeOutcome outcome,
                               Completion done) {
    calls_.push_back({std::move(conversation), false, std::nullopt, outcome, std::move(done)});
    QMetaObject::invokeMethod(
        &context_, [this] { settle(); }, Qt::QueuedConnection);
}

void DbusDdeClient::settle() {
    if (settling_) return;
    settling_ = true;
    while (!calls_.empty()) {
        Call& head = calls_.front();
        if (!head.outcome && !head.pending->isFinished()) break;
        const DdeOutcome outcome = settledOutcome(head);
        Completion done = std::move(head.done);
        calls_.pop_front();
        if (done) done(outcome);
    }
    settling_ = false;
}

DdeOutcome DbusDdeClient::settledOutcome(Call& call) {
    if (call.outcome) return *call.outcome;
    const QDBusMessage reply = call.pending->reply();
    DdeOutcome outcome = outcomeOf(reply);
    Conversation& conversation = *call.conversation;
    if (call.opening) {
        if (outcome == DdeOutcome::Accepted) {
            // The conversation stays with the server that answered, as a DDE conversation does.
            if (!reply.service().isEmpty()) conversation.server = reply.service();
            busNames_[conversation.application] = conversation.busName;
        } else {
            conversation.ended = outcome;
            if (nameHasNoOwner(reply.errorName())) busNames_.erase(conversation.application);
        }
        return outcome;
    }
    // Calls sent behind an opening that failed share its outcome, whatever the bus said.
    if (conversation.ended) return *conversation.ended;
    // The server has gone: so has the conversation.
    if (nameHasNoOwner(reply.errorName())) conversation.ended = DdeOutcome::Unreachable;
    return outcome;
}

void DbusDdeClient::finishAll() {
    while (!calls_.empty()) {
        if (calls_.front().pending) calls_.front().pending->waitForFinished();
        settle();
    }
}

DdeOutcome DbusDdeClient::initiateNow(std::string_view application, std::string_view topic) {
    DdeOutcome result = DdeOutcome::Unreachable;
    initiate(application, topic, [&result](DdeOutcome outcome) { result = outcome; });
    finishAll();
    return result;
}

DdeOutcome DbusDdeClient::pokeNow(std::string_view item, std::string_view data) {
    DdeOutcome result = DdeOutcome::Unreachable;
    poke(item, data, [&result](DdeOutcome outcome) { result = outcome; });
    finishAll();
    return result;
}

DdeOutcome DbusDdeClient::executeNow(std::string_view command) {
    DdeOutcome result = DdeOutcome::Unreachable;
    execute(command, [&result](DdeOutcome outcome) { result = outcome; });
    finishAll();
    return result;
}

// The name that last answered for the application; else its own bus name when that has
// an owner; else a name that serves it in another case. Each is one quick question to the
// bus itself, never to the spreadsheet.
std::optional<QString> DbusDdeClient::busNameOf(std::string_view application,
                                                const std::string& key) {
    if (const auto cached = busNames_.find(key); cached != busNames_.end()) return cached->second;
    const QString busName = QString::fromLatin1(busNameFor(application));
    QDBusConnectionInterface* daemon = bus_.interface();
    if (daemon == nullptr) return std::nullopt;
    if (daemon->isServiceRegistered(busName).value()) return busName;
    return ownedCaseVariant(application, busName);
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

}  // namespace orvo::platform
