#pragma once
// The client end of a DDE conversation, carried by the D-Bus session bus: the link set-up
// is one Initiate call to the application's bus name, a poke or an execute is one call to
// the server that answered. Every call waits a bounded time and then counts as failed.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <chrono>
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
    // Talks on `bus`; a bus that is not connected makes every operation fail.
    explicit DbusDdeClient(QDBusConnection bus);

    // How long one call waits for its answer.
    void setTimeout(std::chrono::milliseconds timeout) {
        timeoutMs_ = static_cast<int>(timeout.count());
    }

    bool initiate(std::string_view application, std::string_view topic) override;
    void terminate() override { conversation_.reset(); }
    bool poke(std::string_view item, std::string_view data) override;
    bool execute(std::string_view command) override;

  private:
    struct Conversation {
        QString server;  // unique bus name of the server that accepted it
        QString topic;
    };

    QDBusMessage call(const QString& service, const QString& method,
                      const QList<QVariant>& arguments);
    QDBusMessage callInitiate(const QString& busName, const QString& topic);
    std::optional<QString> ownedCaseVariant(std::string_view application, const QString& except);
    bool conversationCall(const QString& method, const QList<QVariant>& arguments);

    QDBusConnection bus_;
    int timeoutMs_ = static_cast<int>(kDefaultTimeout.count());
    std::optional<Conversation> conversation_;
    // Bus name that last answered, by application name in upper case: a server may own
    // its name in a case other than the one the client asks for.
    std::unordered_map<std::string, QString> busNames_;
};

}  // namespace orvo::platform
