#pragma once
// The client end of a DDE conversation, carried by the D-Bus session bus: the link set-up
// is one Initiate call to the application's bus name, a poke or an execute is one call to
// the server that answered.
//
// Calls do not wait: each goes out at once and its completion runs from the Qt event
// loop when its answer is in, in the order of the calls, so one record's Initiate and
// Poke travel together and the window never stops. A call without an answer within the
// time limit completes as NoAnswer. The server's errors tell the outcome:
// org.orvo.dde.Error.NotProcessed is Refused, org.orvo.dde.Error.Busy is Busy,
// org.orvo.dde.Error.NoConversation and a name without an owner are Unreachable.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/dde.h"

namespace orvo::platform {

class DbusDdeClient final : public DdeClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    // Talks on the user's session bus.
    DbusDdeClient();
    // Talks on `bus`; a bus that is not connected makes every call Unreachable.
    explicit DbusDdeClient(QDBusConnection bus);
    // Calls still out are dropped: their completions never run.
    ~DbusDdeClient() override;
    DbusDdeClient(const DbusDdeClient&) = delete;
    DbusDdeClient& operator=(const DbusDdeClient&) = delete;

    // How long one call waits for its answer.
    void setTimeout(std::chrono::milliseconds timeout) {
        timeoutMs_ = static_cast<int>(timeout.count());
    }

    void initiate(std::string_view application, std::string_view topic, Completion done) override;
    void terminate() override { conversation_.reset(); }
    void poke(std::string_view item, std::string_view data, Completion done) override;
    void execute(std::string_view command, Completion done) override;

    // For tools and tests without an event loop: the call, then a wait for the answers of
    // every call made so far (their completions run); the outcome of this one.
    DdeOutcome initiateNow(std::string_view application, std::string_view topic);
    DdeOutcome pokeNow(std::string_view item, std::string_view data);
    DdeOutcome executeNow(std::string_view command);

    // Calls made whose completion has not run yet.
    std::size_t callsOut() const { return calls_.size(); }

  private:
    struct Conversation {
        std::string application;  // upper case: the key of the bus name cache
        QString busName;          // the application's bus name
        QString server;           // where calls go: the bus name, the unique name once it answered
        QString topic;
        std::optional<DdeOutcome> ended;  // the opening failed, or the server has gone
    };
    struct Call {
        std::shared_ptr<Conversation> conversation;
        bool opening = false;
        std::optional<QDBusPendingCall> pending;
        std::optional<DdeOutcome> outcome;  // known without asking the bus
        Completion done;
    };

    void send(std::shared_ptr<Conversation> conversation, bool opening, const QString& method,
              const QList<QVariant>& arguments, Completion done);
    void failAtOnce(std::shared_ptr<Conversation> conversation, DdeOutcome outcome,
                    Completion done);
    void conversationCall(const QString& method, QList<QVariant> arguments, Completion done);
    void settle();
    DdeOutcome settledOutcome(Call& call);
    void finishAll();
    std::optional<QString> busNameOf(std::string_view application, const std::string& key);
    std::optional<QString> ownedCaseVariant(std::string_view application, const QString& except);

    QDBusConnection bus_;
    int timeoutMs_ = static_cast<int>(kDefaultTimeout.count());
    std::shared_ptr<Conversation> conversation_;
    std::deque<Call> calls_;  // oldest first; completions run from the front
    bool settling_ = false;
    // Bus name that last answered, by application name in upper case: a server may own
    // its name in a case other than the one the client asks for.
    std::unordered_map<std::string, QString> busNames_;
    QObject context_;  // parent of the answer watchers; ends them with the client
};

}  // namespace orvo::platform
