/*
 * Serves a scripted spreadsheet as a D-Bus virtual object. handleMessage takes only the three DDE
 * calls, numbers each one overall and per method, and gets its answer and delay from the script,
 * or the busy answer. It logs the call, builds the reply and hands the call number to the
 * AnswerQueue. sendDue sends the replies the queue reports due and restarts a single-shot timer
 * for the next departure. replies_ holds each built reply until it leaves; a call answered "never"
 * stores no reply but still takes its place in the queue.
 */
#include "scripted_sheet.h"

#include <QDBusMessage>
#include <QTimer>
#include <cstdio>

#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"

namespace orvo::scripted_sheet {

namespace {

namespace dde_bus = platform::linux::dde_bus;

// A call is taken only when both its member and its exact signature match; with any other call
// handleMessage returns false and leaves it unhandled.
bool isCall(const QDBusMessage& message) {
    const QString member = message.member();
    const QString signature = message.signature();
    return (member == QLatin1String("Initiate") && signature == QLatin1String("s")) ||
           (member == QLatin1String("Poke") && signature == QLatin1String("ssay")) ||
           (member == QLatin1String("Execute") && signature == QLatin1String("say"));
}

// Text that fromBusText cannot turn into a std::string is logged as "?".
std::string textOf(const QVariant& argument) {
    return dde_bus::fromBusText(argument.toString()).value_or("?");
}

// Accept gives an empty reply. Refuse gives kNoConversation for Initiate and kNotProcessed for
// Poke and Execute. Error uses the script's error name.
QDBusMessage replyTo(const QDBusMessage& call, const Answer& answer) {
    switch (answer.kind) {
        case Answer::Kind::Accept:
            return call.createReply();
        case Answer::Kind::Refuse:
            return call.createErrorReply(call.member() == QLatin1String("Initiate")
                                             ? dde_bus::kNoConversation
                                             : dde_bus::kNotProcessed,
                                         QStringLiteral("Refused by the script"));
        // handleMessage builds no reply for Never, so only Error reaches the error reply below.
        case Answer::Kind::Never:
        case Answer::Kind::Error:
            break;
    }
    return call.createErrorReply(QString::fromStdString(answer.error),
                                 QStringLiteral("Answered so by the script"));
}

}  // namespace

// Bytes 0xA0 and above are kept as they are, so 8-bit text stays readable; for example byte 0x1B
// becomes \x1B.
std::string escaped(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            // Holds a backslash, an x, two hex digits and the terminator.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            text += code;
        } else {
            text += c;
        }
    }
    return text;
}

ScriptedSheet::ScriptedSheet(QDBusConnection bus, const std::string& application, Script script,
                             std::ostream* log, AnswerQueue::Order order)
    : bus_(std::move(bus)),
      busName_(QString::fromLatin1(platform::linux::busNameFor(application))),
      script_(std::move(script)),
      log_(log),
      queue_(order) {
    // The timer is single-shot because sendDue restarts it for each next departure.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // a macro of seconds ends when the script says
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { sendDue(); });
}

bool ScriptedSheet::serve() {
    if (serving_) return true;
    // If the name cannot be taken, the object is registered first and then removed again, so a
    // failed serve leaves the bus as it was.
    if (!bus_.registerVirtualObject(dde_bus::kObjectPath, this)) return false;
    if (!bus_.registerService(busName_)) {
        bus_.unregisterObject(dde_bus::kObjectPath);
        return false;
    }
    serving_ = true;
    return true;
}

void ScriptedSheet::leave() {
    if (!serving_) return;
    bus_.unregisterService(busName_);
    bus_.unregisterObject(dde_bus::kObjectPath);
    serving_ = false;
}

bool ScriptedSheet::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage || !isCall(message)) return false;
    const std::string method = message.member().toStdString();
    // Only calls that passed isCall are counted, from 1; for example, the third call, when it is
    // the second Poke, gets number 3 and numberOfMethod 2.
    const int number = ++calls_;
    const int numberOfMethod = ++callsOf_[message.member()];
    // A busy sheet refuses the work at once, without starting on it.
    const Answer answer =
        busy_ ? *answerNamed("busy") : script_.answerTo(method, number, numberOfMethod);
    const std::chrono::milliseconds delay =
        busy_ ? std::chrono::milliseconds(0) : script_.delayOf(method, number, numberOfMethod);
    note(message, answer);
    const bool never = answer.kind == Answer::Kind::Never;
    // Replies are keyed by call number, so sendDue can find the reply that the queue names.
    if (!never) replies_.emplace(number, Reply{connection, replyTo(message, answer)});
    // A Never call still enters the queue, so in serial order it holds back the calls behind it.
    queue_.take(number, AnswerQueue::Clock::now(), delay, never);
    // Sending at once lets a zero-delay answer leave without waiting for the timer.
    sendDue();
    return true;
}

void ScriptedSheet::release() {
    queue_.release(AnswerQueue::Clock::now());
    sendDue();
}

void ScriptedSheet::sendDue() {
    const auto now = AnswerQueue::Clock::now();
    // Each due reply goes out on the connection its call came on and is then dropped.
    for (const int number : queue_.due(now)) {
        const auto reply = replies_.find(number);
        reply->second.connection.send(reply->second.message);
        replies_.erase(reply);
    }
    if (const auto next = queue_.next()) {
        // Rounding up keeps the timer from firing before the answer is due: with 2.3 ms left it
        // waits 3 ms.
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
    } else {
        timer_.stop();
    }
}

void ScriptedSheet::note(const QDBusMessage& message, const Answer& answer) {
    if (log_ == nullptr) return;
    const QList<QVariant> arguments = message.arguments();
    const bool poke = message.member() == QLatin1String("Poke");
    // Poke's arguments are topic, item and data, and Execute's are topic and command, so the data
    // sits at index 2 or at index 1.
    const std::string item = poke ? textOf(arguments.at(1)) : "";
    const std::string data = message.member() == QLatin1String("Initiate")
                                 ? ""
                                 : dde_bus::fromBusBytes(arguments.at(poke ? 2 : 1).toByteArray());
    *log_ << calls_ << '\t' << message.member().toStdString() << '\t'
          << escaped(textOf(arguments.at(0))) << '\t' << escaped(item) << '\t' << escaped(data)
          << '\t' << answerText(answer) << std::endl;
}

QString ScriptedSheet::introspect(const QString&) const {
    return dde_bus::kServerIntrospection;
}

}  // namespace orvo::scripted_sheet
