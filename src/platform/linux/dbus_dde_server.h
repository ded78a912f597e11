#pragma once
// The server end of DDE on the D-Bus session bus: one object that answers Initiate,
// Poke and Execute for one application name, and hands each request to a handler.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvo::platform::linux {

// What a DDE server does with the requests. Texts are 8-bit; each handler compares topic
// and item names without regard to case, as DDE does. Runs on the server's thread.
class DdeHandler {
  public:
    virtual ~DdeHandler() = default;
    // True when the topic is served now: a Poke or an Execute on any other topic finds no
    // conversation and is not handed on.
    virtual bool serves(const std::string& topic) = 0;
    // True when a conversation on the topic is taken.
    virtual bool initiate(const std::string& topic) = 0;
    // True when the item of the topic took the data.
    virtual bool poke(const std::string& topic, const std::string& item,
                      const std::string& data) = 0;
    // True when the command on the topic was carried out.
    virtual bool execute(const std::string& topic, const std::string& command) = 0;
};

// The answer to one call: taken, refused (org.orvo.dde.Error.NoConversation for an
// Initiate, NotProcessed otherwise), busy (org.orvo.dde.Error.Busy: not now, ask again),
// or no conversation (org.orvo.dde.Error.NoConversation: the topic is not served, say a
// workbook that was closed; the client opens its conversation again later). A Poke or an
// Execute on a topic not served is never Refused: that answer is final, and the call would
// be counted as the sheet's refusal of the data.
enum class DdeAnswer { Accepted, Refused, Busy, NoConversation };

inline DdeAnswer acceptedOrRefused(bool accepted) {
    return accepted ? DdeAnswer::Accepted : DdeAnswer::Refused;
}

// A DdeHandler's answers to a Poke and an Execute.
DdeAnswer pokeAnswer(DdeHandler& handler, const std::string& topic, const std::string& item,
                     const std::string& data);
DdeAnswer executeAnswer(DdeHandler& handler, const std::string& topic, const std::string& command);

// A DDE server that answers later, for work done elsewhere (another thread, another
// program). `answer` takes the outcome: it must be called at most once, on the server's
// thread; the client waits for it until its own time limit, so a call never answered
// plays a hung server.
class DeferredDdeHandler {
  public:
    using Answer = std::function<void(DdeAnswer)>;
    virtual ~DeferredDdeHandler() = default;
    virtual void initiate(const std::string& topic, Answer answer) = 0;
    virtual void poke(const std::string& topic, const std::string& item, const std::string& data,
                      Answer answer) = 0;
    virtual void execute(const std::string& topic, const std::string& command, Answer answer) = 0;
};

class DbusDdeServer final : public QDBusVirtualObject {
  public:
    // Serves `application` on `bus`; nothing happens before start().
    DbusDdeServer(QDBusConnection bus, std::string_view application, DdeHandler& handler);
    DbusDdeServer(QDBusConnection bus, std::string_view application, DeferredDdeHandler& handler);
    // Leaves the bus name (or its queue) and the object path.
    ~DbusDdeServer() override;
    DbusDdeServer(const DbusDdeServer&) = delete;
    DbusDdeServer& operator=(const DbusDdeServer&) = delete;

    // Publishes the object and asks for the bus name. When another server owns the name,
    // this one waits in the bus's queue and takes the name over when that one ends.
    // False when there is no bus or the bus refuses.
    bool start();
    // After start(): asks for the bus name of one more application, answered by the same
    // handler and queued in the same way. False when the bus refuses it.
    bool serveAlso(std::string_view application);
    // Answers Poke and Execute from a program of another user with AccessDenied, for a
    // server whose commands act for its user.
    void refuseOtherUsers() { otherUsersRefused_ = true; }
    // True when this server is the owner of its first name now (asks the bus).
    bool ownsName() const;
    const QString& busName() const { return busNames_.front(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

  private:
    void dispatch(const QDBusMessage& message, DeferredDdeHandler::Answer answer);

    bool requestName(const QString& busName);

    QDBusConnection bus_;
    QStringList busNames_;  // the first is start()'s; the others were added after it
    std::unique_ptr<DeferredDdeHandler> immediate_;  // a DdeHandler's answers, given at once
    DeferredDdeHandler& handler_;
    bool started_ = false;
    bool otherUsersRefused_ = false;
};

}  // namespace orvo::platform::linux
