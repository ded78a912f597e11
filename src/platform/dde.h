#pragma once
// DDE: the client end of a conversation (the hidden label TXT_DDE) and the window as a
// DDE source. Application, topic and item names compare without regard to case.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/signal.h"

namespace orvo::platform {

// What became of one call to a DDE server.
enum class DdeOutcome {
    Accepted,     // the server took it
    Refused,      // the server answered and did not process it: trying again cannot help
    Busy,         // the server cannot take it now
    Unreachable,  // no conversation: no server owns the name, or it does not serve the topic
    NoAnswer,     // no answer within the time limit
};

// True when the server did not take the call for a passing reason, so that the same call
// may succeed later.
constexpr bool worthRetrying(DdeOutcome outcome) {
    return outcome == DdeOutcome::Busy || outcome == DdeOutcome::Unreachable ||
           outcome == DdeOutcome::NoAnswer;
}

const char* describe(DdeOutcome outcome);

// The outcome of an execute that never left the client: why it could not go, but never
// NoAnswer, which says that the server may have taken it (and its macro then never goes
// again).
constexpr DdeOutcome unsentExecute(DdeOutcome cause) {
    return cause == DdeOutcome::NoAnswer ? DdeOutcome::Unreachable : cause;
}

// How long a client waits for the server. A server works through its calls one at a time,
// in the order they came, and an execute is answered only once its macro has ended: so a
// call counts as unanswered only when the server has answered nothing for the call's limit
// since it could start it (the later of its sending and the server's previous answer).
struct DdeTimeLimits {
    std::chrono::milliseconds call{3000};    // an opening or a poke
    std::chrono::milliseconds macro{60000};  // an execute
};

// The client end. Calls are asynchronous: each one is sent at once (or queued behind the
// calls before it) and its completion runs later on the same thread, or already inside
// the call on a platform whose calls wait. Completions run exactly once each, in the
// order of the calls. A call's outcome is the server's answer to that call. A call belongs
// to the conversation that the last initiate() before it opened: a call made once that
// initiate is known to have failed is not sent and completes with its outcome; a call
// already sent behind it keeps the server's answer, except that a refusal then counts as
// the initiate's outcome (there was no conversation to take it in).
class DdeClient {
  public:
    using Completion = std::function<void(DdeOutcome)>;

    virtual ~DdeClient() = default;

    // Applies to the calls made from now on.
    virtual void setTimeLimits(DdeTimeLimits limits) = 0;

    // Opens a conversation with a server of that application and topic; ends any
    // conversation that was open. Unreachable when no server answers for the topic.
    virtual void initiate(std::string_view application, std::string_view topic,
                          Completion done) = 0;
    // Ends the current conversation, if any; calls already made are not affected.
    virtual void terminate() = 0;
    // Sends `data` (CF_TEXT) as the new value of `item`.
    virtual void poke(std::string_view item, std::string_view data, Completion done) = 0;
    // Sends a command string on the topic. An execute that went out and got no answer may
    // still run (the server takes it from its queue later): its NoAnswer means "not known".
    virtual void execute(std::string_view command, Completion done) = 0;
};

// A source's answer to an Execute.
enum class ExecuteAnswer {
    Queued,        // the command waits for its receiver behind those before it: "processed"
    Busy,          // it cannot be taken now; the same command may be taken later
    NotProcessed,  // refused: trying again cannot help while nothing changes
};

class DdeSource {
  public:
    virtual ~DdeSource() = default;

    // Accepts conversations under `application` on `topic`, besides the application names
    // served already (all of them on that one topic); false when that cannot be set up.
    virtual bool serve(std::string_view application, std::string_view topic) = 0;
    // Asks the program that serves `application` to show its window; false when none
    // answers or this platform has no way to ask.
    virtual bool askToShowWindow(std::string_view application) = 0;

    // Takes an Execute from a client, with its command string cut at its first NUL; the
    // answer goes back to the client.
    std::function<ExecuteAnswer(const std::string& command)> onExecute;

    // Another copy of the program asked this one to show its window.
    Signal<> onShowWindow;
    // A script asked to send again the latest delivered record of each row from `first` to
    // `last` of the current workbook, with their macros or not; answers the count sent.
    std::function<std::size_t(std::uint64_t first, std::uint64_t last, bool withMacros)>
        onSendAgain;

  protected:
    // A command that nothing takes is not processed.
    ExecuteAnswer takeExecute(const std::string& command) const {
        return onExecute ? onExecute(command) : ExecuteAnswer::NotProcessed;
    }
};

}  // namespace orvo::platform
