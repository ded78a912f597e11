#include "platform/linux/dbus_dde_client.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/text.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dde_bus.h"
#include "platform/time_log.h"

namespace orvo::platform::linux {

namespace {

namespace names = dde_bus::text;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

constexpr char kDaemon[] = "org.freedesktop.DBus";
// Every change of owner of a DDE application's bus name.
constexpr char kOwnerChanges[] =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0namespace='org.orvo.dde'";

bool nameHasNoOwner(std::string_view error) {
    return error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           error == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

// Errors that say nobody is there to take the call: no owner of the name, no conversation
// on the topic, no object, interface or method (a server that is closing or restarting
// answers so the calls routed to it), or no bus.
bool saysNobodyIsThere(std::string_view error) {
    for (const std::string_view nobody :
         {std::string_view(names::kNoConversation),
          std::string_view("org.freedesktop.DBus.Error.UnknownObject"),
          std::string_view("org.freedesktop.DBus.Error.UnknownInterface"),
          std::string_view("org.freedesktop.DBus.Error.UnknownMethod"),
          std::string_view("org.freedesktop.DBus.Error.Disconnected")}) {
        if (error == nobody) return true;
    }
    return nameHasNoOwner(error);
}

// Only the server's own refusal is final; every other error leaves the call worth making
// again later.
DdeOutcome outcomeOfError(std::string_view error) {
    if (error == names::kNotProcessed) return DdeOutcome::Refused;
    if (saysNobodyIsThere(error)) return DdeOutcome::Unreachable;
    if (error == "org.freedesktop.DBus.Error.NoReply" ||
        error == "org.freedesktop.DBus.Error.Timeout" ||
        error == "org.freedesktop.DBus.Error.TimedOut") {
        return DdeOutcome::NoAnswer;
    }
    return DdeOutcome::Busy;  // Busy itself, AccessDenied, LimitsExceeded, a server's own name
}

std::uint64_t nowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

std::uint64_t microseconds(std::chrono::milliseconds duration) {
    return static_cast<std::uint64_t>(duration.count()) * 1000;
}

// Milliseconds from now until `at`, rounded up: a wait cut short would only spin.
int msUntil(std::uint64_t at) {
    const std::uint64_t now = nowUs();
    if (at <= now) return 0;
    const std::uint64_t ms = (at - now + 999) / 1000;
    return static_cast<int>(std::min<std::uint64_t>(ms, 24u * 3600 * 1000));
}

// A question to the bus daemon, waited for; no answer when it fails.
Message askDaemon(sd_bus* bus, const char* method, const char* argument, std::uint64_t timeoutUs) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kDaemon, "/org/freedesktop/DBus", kDaemon,
                                       method) < 0) {
        return nullptr;
    }
    const Message question(raw);
    if (argument != nullptr && sd_bus_message_append_basic(raw, 's', argument) < 0) return nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call(bus, raw, timeoutUs, &error, &reply);
    sd_bus_error_free(&error);
    return result < 0 ? nullptr : Message(reply);
}

}  // namespace

DbusDdeClient::DbusDdeClient() {
    reconnect_.setSingleShot(true);
    QObject::connect(&reconnect_, &QTimer::timeout, &context_, [this] { connect(); });
    due_.setSingleShot(true);
    QObject::connect(&due_, &QTimer::timeout, &context_, [this] { process(); });
    judging_.setSingleShot(true);
    QObject::connect(&judging_, &QTimer::timeout, &context_, [this] {
        judgingAt_ = UINT64_MAX;
        judge();
        settle();
        judgeLater();
    });
    connect();
}

DbusDdeClient::~DbusDdeClient() {
    for (const auto& call : calls_) sd_bus_slot_unref(call->slot);
    calls_.clear();
    closeBus();
}

// Opens a connection to the session bus; without one, tries again later, less and less
// often, so that a bus that comes back is used within a second or so.
void DbusDdeClient::connect() {
    closeBus();
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        dde_bus::reportMissingBus();
        reconnect_.start(retryDelay_);
        retryDelay_ = std::min(retryDelay_ * 2, kLongestRetryDelay);
        return;
    }
    retryDelay_ = kFirstRetryDelay;
    watchOwners();
    watchBus();
}

// The owners known are forgotten when their names change hands. The match is set up
// without waiting for the bus; until it is, a name that changes hands is still found out
// by the opening, which goes to the name itself.
void DbusDdeClient::watchOwners() {
    const auto changed = [](sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* name = nullptr;
        if (sd_bus_message_read_basic(message, 's', &name) > 0 && name != nullptr)
            static_cast<DbusDdeClient*>(userdata)->owners_.erase(name);
        return 0;
    };
    sd_bus_add_match_async(bus_, nullptr, kOwnerChanges, changed, nullptr, this);
}

void DbusDdeClient::closeBus() {
    readable_.reset();
    writable_.reset();
    due_.stop();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    owners_.clear();
    users_.clear();
}

// The connection is read and written from the event loop: when its socket can be read or
// written, and when sd-bus has a time-out due.
void DbusDdeClient::watchBus() {
    const int fd = sd_bus_get_fd(bus_);
    readable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writable_->setEnabled(false);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, &context_,
                     [this] { process(); });
    QObject::connect(writable_.get(), &QSocketNotifier::activated, &context_,
                     [this] { process(); });
    rearm();
}

void DbusDdeClient::process() {
    int result;
    while ((result = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (result < 0 && !connected()) lostBus();
    settle();
    rearm();
    judgeLater();
}

// Every call out has had its answer from sd-bus. Nothing is watched any more (the
// notifiers stay: this may run from one of their signals); the conversation and the names
// known belonged to that bus; a new connection is tried shortly.
void DbusDdeClient::lostBus() {
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    due_.stop();
    if (conversation_) conversation_->ended = DdeOutcome::Unreachable;
    busNames_.clear();
    owners_.clear();
    users_.clear();
    if (!reconnect_.isActive()) reconnect_.start(retryDelay_);
}

// Watches for what sd-bus waits for now. The timer is moved only to an earlier time: when
// it fires early, the next pass sets it again.
void DbusDdeClient::rearm() {
    if (!readable_ || !readable_->isEnabled()) return;
    const int events = sd_bus_get_events(bus_);
    writable_->setEnabled(events > 0 && (events & POLLOUT) != 0);
    std::uint64_t at = UINT64_MAX;
    if (sd_bus_get_timeout(bus_, &at) < 0 || at == UINT64_MAX) return;
    if (due_.isActive() && at >= dueAt_) return;
    dueAt_ = at;
    due_.start(msUntil(at));
}

bool DbusDdeClient::connected() const {
    return bus_ != nullptr && sd_bus_is_open(bus_) > 0;
}

void DbusDdeClient::initiate(std::string_view application, std::string_view topic,
                             Completion done) {
    auto conversation = std::make_shared<Conversation>();
    conversation_ = conversation;
    conversation->application = toUpper(application);
    conversation->topic = dde_bus::toBusUtf8(topic);
    const std::optional<std::string> busName =
        connected() ? busNameOf(application, conversation->application) : std::nullopt;
    const std::optional<std::string> owner = busName ? ownerOf(*busName) : std::nullopt;
    if (!owner) {
        // Nobody to talk to, or a server of another user: the calls of this conversation
        // are not sent either.
        conversation->ended = DdeOutcome::Unreachable;
        return failAtOnce(conversation, DdeOutcome::Unreachable, std::move(done));
    }
    conversation->busName = *busName;
    conversation->server = *owner;
    send(conversation, true, "Initiate", nullptr, {}, std::move(done));
}

void DbusDdeClient::poke(std::string_view item, std::string_view data, Completion done) {
    const std::string itemText = dde_bus::toBusUtf8(item);
    conversationCall("Poke", &itemText, data, std::move(done));
    time_log::notePoke(data);
}

void DbusDdeClient::execute(std::string_view command, Completion done) {
    conversationCall("Execute", nullptr, command, std::move(done));
}

void DbusDdeClient::conversationCall(const char* method, const std::string* item,
                                     std::string_view bytes, Completion done) {
    if (!conversation_) return failAtOnce(nullptr, DdeOutcome::Unreachable, std::move(done));
    if (conversation_->ended) {
        const DdeOutcome cause = *conversation_->ended;
        const bool execute = std::string_view(method) == "Execute";
        return failAtOnce(conversation_, execute ? unsentExecute(cause) : cause, std::move(done));
    }
    send(conversation_, false, method, item, bytes, std::move(done));
}

// The arguments: the topic; then the item, when there is one; then the bytes, unless the
// call is an opening.
void DbusDdeClient::send(std::shared_ptr<Conversation> conversation, bool opening,
                         const char* method, const std::string* item, std::string_view bytes,
                         Completion done) {
    // The opening goes to the name, whoever holds it now; the calls behind it go to the
    // owner found to be of this user, never to whoever may have taken the name since.
    const std::string& destination = opening ? conversation->busName : conversation->server;
    sd_bus_message* raw = nullptr;
    int result = sd_bus_message_new_method_call(bus_, &raw, destination.c_str(), names::kObjectPath,
                                                names::kInterface, method);
    const Message message(raw);
    if (result >= 0) result = sd_bus_message_append_basic(raw, 's', conversation->topic.c_str());
    if (result >= 0 && item != nullptr)
        result = sd_bus_message_append_basic(raw, 's', item->c_str());
    if (result >= 0 && !opening)
        result = sd_bus_message_append_array(raw, 'y', bytes.data(), bytes.size());
    if (result < 0) return failAtOnce(std::move(conversation), unsent(result), std::move(done));

    auto call = std::make_unique<Call>();
    call->client = this;
    call->conversation = std::move(conversation);
    call->opening = opening;
    call->execute = std::string_view(method) == "Execute";
    call->limitUs = microseconds(call->execute ? limits_.macro : limits_.call);
    call->done = std::move(done);
    const auto answered = [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
        Call& out = *static_cast<Call*>(userdata);
        Answer answer;
        if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
            const sd_bus_error* error = sd_bus_message_get_error(reply);
            const std::string_view name =
                error != nullptr && error->name != nullptr ? error->name : "";
            // sd-bus answers the calls still out when the connection ends: nobody is there
            // now, but an execute may have reached the server before.
            const bool open = sd_bus_is_open(sd_bus_message_get_bus(reply)) > 0;
            const DdeOutcome lost = out.execute ? DdeOutcome::NoAnswer : DdeOutcome::Unreachable;
            answer.outcome = open ? outcomeOfError(name) : lost;
            answer.serverGone = nameHasNoOwner(name);
            if (open) out.client->lastAnswerAt_ = nowUs();
        } else {
            if (const char* sender = sd_bus_message_get_sender(reply)) answer.sender = sender;
            out.client->lastAnswerAt_ = nowUs();
        }
        out.answer = std::move(answer);
        return 1;
    };
    // The client judges silence itself (judge()): sd-bus waits without a limit.
    call->sentAt = nowUs();
    result = sd_bus_call_async(bus_, &call->slot, raw, answered, call.get(), UINT64_MAX);
    if (result < 0)
        return failAtOnce(std::move(call->conversation), unsent(result), std::move(call->done));
    calls_.push_back(std::move(call));
    rearm();
    judgeLater();
}

// A call that could not be built or queued never reached a server: without a bus nobody is
// there; a call that can never be built is refused for good; otherwise the bus could not
// take it now (out of memory, its queue full).
DdeOutcome DbusDdeClient::unsent(int error) const {
    if (!connected()) return DdeOutcome::Unreachable;
    return error == -EINVAL ? DdeOutcome::Refused : DdeOutcome::Busy;
}

// The outcome waits its turn: it runs from the event loop, after the calls before it.
void DbusDdeClient::failAtOnce(std::shared_ptr<Conversation> conversation, DdeOutcome outcome,
                               Completion done) {
    auto call = std::make_unique<Call>();
    call->conversation = std::move(conversation);
    call->outcome = outcome;
    call->done = std::move(done);
    calls_.push_back(std::move(call));
    QMetaObject::invokeMethod(
        &context_, [this] { settle(); }, Qt::QueuedConnection);
}

void DbusDdeClient::settle() {
    if (settling_) return;
    settling_ = true;
    while (!calls_.empty()) {
        Call& head = *calls_.front();
        if (!head.outcome && !head.answer) break;
        const DdeOutcome outcome = settledOutcome(head);
        Completion done = std::move(head.done);
        sd_bus_slot_unref(head.slot);
        calls_.pop_front();
        if (done) done(outcome);
    }
    settling_ = false;
}

DdeOutcome DbusDdeClient::settledOutcome(Call& call) {
    if (call.outcome) return *call.outcome;
    const Answer& answer = *call.answer;
    Conversation& conversation = *call.conversation;
    if (call.opening) {
        if (answer.outcome == DdeOutcome::Accepted && !answer.sender.empty() &&
            answer.sender != conversation.server) {
            // The name changed hands since its owner was found: the new owner must be of
            // this user too.
            if (!ofThisUser(answer.sender, conversation.busName)) {
                owners_.erase(conversation.busName);
                conversation.ended = DdeOutcome::Unreachable;
                return DdeOutcome::Unreachable;
            }
            owners_[conversation.busName] = answer.sender;
        }
        if (answer.outcome == DdeOutcome::Accepted) {
            // The conversation stays with the server that answered, as a DDE conversation does.
            if (!answer.sender.empty()) conversation.server = answer.sender;
            busNames_[conversation.application] = conversation.busName;
        } else {
            conversation.ended = answer.outcome;
            if (answer.serverGone) {
                busNames_.erase(conversation.application);
                owners_.erase(conversation.busName);
            }
        }
        return answer.outcome;
    }
    // A call sent behind an opening that failed has the server's own answer; only a refusal
    // takes the opening's outcome: the server had no conversation to take the call in.
    if (conversation.ended && answer.outcome == DdeOutcome::Refused) return *conversation.ended;
    // The server has gone: so has the conversation, and the name's owner is found anew.
    if (answer.serverGone) {
        conversation.ended = DdeOutcome::Unreachable;
        owners_.erase(conversation.busName);
    }
    return answer.outcome;
}

// Silence on the oldest call out is judged first: the calls behind it wait their turn in
// the server, and their clocks start once it answers.
std::uint64_t DbusDdeClient::judge() {
    const std::uint64_t now = nowUs();
    for (const auto& call : calls_) {
        if (call->slot == nullptr || call->answer) continue;
        const std::uint64_t due = std::max(call->sentAt, lastAnswerAt_) + call->limitUs;
        if (due > now) return due;
        call->answer = Answer{DdeOutcome::NoAnswer, false, {}};
        call->slot = sd_bus_slot_unref(call->slot);  // a late answer is dropped
    }
    return UINT64_MAX;
}

// The timer is moved only to an earlier time: when it fires early, judging sets it again.
void DbusDdeClient::judgeLater() {
    const std::uint64_t at = judge();
    if (at == UINT64_MAX || (judging_.isActive() && at >= judgingAt_)) return;
    judgingAt_ = at;
    judging_.start(msUntil(at));
}

void DbusDdeClient::finishAll() {
    settle();
    while (!calls_.empty()) {
        const int result = sd_bus_process(bus_, nullptr);
        const std::uint64_t due = judge();
        settle();
        if (calls_.empty() || result < 0) break;  // sd-bus answers every call when it fails
        // The oldest call out is due to be judged then: the wait has that bound.
        if (result == 0) sd_bus_wait(bus_, due - std::min(due, nowUs()));
    }
    rearm();
    judgeLater();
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
std::optional<std::string> DbusDdeClient::busNameOf(std::string_view application,
                                                    const std::string& key) {
    if (const auto cached = busNames_.find(key); cached != busNames_.end()) return cached->second;
    const std::string busName = busNameFor(application);
    std::optional<std::string> found;
    if (const std::optional<bool> owned = hasOwner(busName))
        found = *owned ? busName : ownedCaseVariant(application, busName);
    rearm();  // messages read while the daemon was asked are handled from the event loop
    return found;
}

std::optional<bool> DbusDdeClient::hasOwner(const std::string& busName) {
    const Message reply =
        askDaemon(bus_, "NameHasOwner", busName.c_str(), microseconds(limits_.call));
    int owned = 0;
    if (!reply || sd_bus_message_read_basic(reply.get(), 'b', &owned) < 0) return std::nullopt;
    return owned != 0;
}

std::optional<std::string> DbusDdeClient::ownedCaseVariant(std::string_view application,
                                                           const std::string& except) {
    const Message reply = askDaemon(bus_, "ListNames", nullptr, microseconds(limits_.call));
    if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "s") < 0) return std::nullopt;
    const char* name = nullptr;
    while (sd_bus_message_read_basic(reply.get(), 's', &name) > 0) {
        if (except != name && servesApplication(name, application)) return std::string(name);
    }
    return std::nullopt;
}

// No question to the bus for each record: only when the owner is not known, or while a
// program of another user holds the name (records wait then, and are tried at a slow pace),
// so that a sheet of this user that takes the name over is found at once.
std::optional<std::string> DbusDdeClient::ownerOf(const std::string& busName) {
    if (const auto known = owners_.find(busName); known != owners_.end()) return known->second;
    const Message reply =
        askDaemon(bus_, "GetNameOwner", busName.c_str(), microseconds(limits_.call));
    const char* unique = nullptr;
    std::optional<std::string> owner;
    if (reply && sd_bus_message_read_basic(reply.get(), 's', &unique) > 0 && unique != nullptr &&
        ofThisUser(unique, busName)) {
        owner = unique;
        owners_[busName] = unique;
    }
    rearm();  // messages read while the daemon was asked are handled from the event loop
    return owner;
}

bool DbusDdeClient::ofThisUser(const std::string& unique, const std::string& busName) {
    if (const auto known = users_.find(unique); known != users_.end()) return known->second;
    const Message reply =
        askDaemon(bus_, "GetConnectionUnixUser", unique.c_str(), microseconds(limits_.call));
    std::uint32_t user = 0;
    // An owner that has gone meanwhile is nobody to send to; it is not remembered.
    if (!reply || sd_bus_message_read_basic(reply.get(), 'u', &user) <= 0) return false;
    const bool own = user == ::geteuid();
    users_[unique] = own;
    if (!own) {
        std::fprintf(stderr,
                     "%s: %s is served by a program of another user (uid %u, %s); nothing is "
                     "sent to it: it counts as not reachable.\n",
                     program_invocation_short_name, busName.c_str(), user, unique.c_str());
        std::fflush(stderr);
    }
    return own;
}

}  // namespace orvo::platform::linux
