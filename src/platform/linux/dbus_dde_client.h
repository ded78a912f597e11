#pragma once
// The client end of a DDE conversation, carried by the D-Bus session bus: the link set-up
// is one Initiate call to the application's bus name, a poke or an execute is one call to
// the server that answered.
//
// Calls do not wait: each goes out at once and its completion runs from the Qt event
// loop when its answer is in, in the order of the calls, so one record's Initiate and
// Poke travel together and the window never stops. A call completes as NoAnswer only when
// the server has answered nothing for the call's limit since it could start the call (the
// later of its sending and the server's previous answer): a slow sheet working through a
// queue of calls is never taken for a hung one. An execute whose connection is lost after
// it went out is NoAnswer too: it may have reached the server. The server's errors tell
// the outcome, and only its own
// refusal, org.orvo.dde.Error.NotProcessed, is final (Refused). Errors that say nobody is
// there are Unreachable: org.orvo.dde.Error.NoConversation, a name without an owner, an
// unknown object, interface or method (a server closing or restarting answers the calls
// routed to it so), a lost bus. NoReply and time-outs are NoAnswer; every other error,
// org.orvo.dde.Error.Busy, AccessDenied or a name of the server's own, is Busy.
//
// The client has a bus connection of its own (libsystemd's sd-bus), read and written on
// the thread of the event loop: a record's calls leave in the call itself, and the answers
// are read where they are used, without a hand-over between threads.
//
// Records go only to a server of this program's user: a session bus may admit other users'
// programs, and one of them could take the sheet's name. The owner of the name is asked
// for its user once (the bus tells), and calls go to that owner by its unique name; a
// server of another user is not reachable, said once per owner on standard error. What is
// known of an owner is forgotten when the bus says that the name changed hands, so the
// check stays off the path of each record.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/dde.h"

struct sd_bus;
struct sd_bus_slot;

namespace orvo::platform::linux {

class DbusDdeClient final : public DdeClient {
  public:
    // Talks on the user's session bus; without one, every call is Unreachable. A bus that
    // goes away is connected to again when it is back, tried at growing intervals of up to
    // kLongestRetryDelay.
    static constexpr std::chrono::milliseconds kFirstRetryDelay{100};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{1000};
    DbusDdeClient();
    // Calls still out are dropped: their completions never run.
    ~DbusDdeClient() override;
    DbusDdeClient(const DbusDdeClient&) = delete;
    DbusDdeClient& operator=(const DbusDdeClient&) = delete;

    void setTimeLimits(DdeTimeLimits limits) override { limits_ = limits; }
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
        std::string application;          // upper case: the key of the bus name cache
        std::string busName;              // the application's bus name
        std::string server;               // where calls go: the unique name of the name's owner
        std::string topic;                // as it travels: UTF-8
        std::optional<DdeOutcome> ended;  // the opening failed, or the server has gone
    };
    // What the bus said to one call.
    struct Answer {
        DdeOutcome outcome = DdeOutcome::Accepted;
        bool serverGone = false;  // the name called has no owner
        std::string sender;       // the server that answered
    };
    struct Call {
        DbusDdeClient* client = nullptr;
        std::shared_ptr<Conversation> conversation;
        bool opening = false;
        bool execute = false;
        std::uint64_t sentAt = 0;           // CLOCK_MONOTONIC microseconds
        std::uint64_t limitUs = 0;          // of silence from the server, once it could start it
        sd_bus_slot* slot = nullptr;        // the call on the bus, until it is settled
        std::optional<Answer> answer;       // in when the bus has answered
        std::optional<DdeOutcome> outcome;  // known without asking the bus
        Completion done;
    };

    void connect();
    void closeBus();
    void watchBus();
    void process();
    void lostBus();
    void rearm();
    void send(std::shared_ptr<Conversation> conversation, bool opening, const char* method,
              const std::string* item, std::string_view bytes, Completion done);
    DdeOutcome unsent(int error) const;
    void failAtOnce(std::shared_ptr<Conversation> conversation, DdeOutcome outcome,
                    Completion done);
    void conversationCall(const char* method, const std::string* item, std::string_view bytes,
                          Completion done);
    void settle();
    // Completes as NoAnswer the calls the server has been silent on for their limit; when
    // the next call out is due to be judged, CLOCK_MONOTONIC microseconds (UINT64_MAX: none).
    std::uint64_t judge();
    void judgeLater();
    DdeOutcome settledOutcome(Call& call);
    void finishAll();
    bool connected() const;
    std::optional<std::string> busNameOf(std::string_view application, const std::string& key);
    std::optional<bool> hasOwner(const std::string& busName);
    std::optional<std::string> ownedCaseVariant(std::string_view application,
                                                const std::string& except);
    void watchOwners();
    // The unique name of the owner of `busName` when it runs as this program's user.
    std::optional<std::string> ownerOf(const std::string& busName);
    // Whether the program of that unique name runs as this program's user; asks the bus
    // once per owner and says once when it does not.
    bool ofThisUser(const std::string& unique, const std::string& busName);

    sd_bus* bus_ = nullptr;
    DdeTimeLimits limits_;
    std::uint64_t lastAnswerAt_ = 0;  // the server's last answer, CLOCK_MONOTONIC microseconds
    std::shared_ptr<Conversation> conversation_;
    std::deque<std::unique_ptr<Call>> calls_;  // oldest first; completions run from the front
    bool settling_ = false;
    // Bus name that last answered, by application name in upper case: a server may own
    // its name in a case other than the one the client asks for.
    std::unordered_map<std::string, std::string> busNames_;
    // The unique name of the owner of each bus name called, when it is of this user, until
    // the bus says that the name changed hands.
    std::unordered_map<std::string, std::string> owners_;
    // Whether each owner met runs as this program's user, by unique name (never reused).
    std::unordered_map<std::string, bool> users_;

    QObject context_;  // runs the queued settling; its events end with the client
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    QTimer reconnect_;  // the next try at a bus that went away
    std::chrono::milliseconds retryDelay_ = kFirstRetryDelay;
    QTimer due_;                        // the earliest time-out sd-bus waits for
    std::uint64_t dueAt_ = UINT64_MAX;  // when due_ fires, CLOCK_MONOTONIC microseconds
    QTimer judging_;                    // the next call out to be judged
    std::uint64_t judgingAt_ = UINT64_MAX;
};

}  // namespace orvo::platform::linux
