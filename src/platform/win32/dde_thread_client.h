#pragma once
// The client end of DDE conversations, kept off the window thread. DDEML binds an instance
// to the thread that made it, and its calls wait for the server, so the instance lives on
// a DDE thread of its own with its own message loop: DdeConnect, the transactions and
// DdeDisconnect all run there. The window thread hands each call over and goes on; each
// completion is posted back to the window thread and runs there, in the order of the calls.
//
// Every call has a time limit, kept by the DDE thread. A call that passes it completes
// NoAnswer, and so does every call behind it on that conversation without waiting again:
// a hung server costs its limit once. That conversation is then given up. A call handed
// to DDEML cannot be taken back, and a hung server would still carry it out when it wakes:
// so after a quiet spell on a conversation, its server is first asked to answer a message
// within the limit, and a server that does not is handed nothing.
//
// Transactions are asynchronous (TIMEOUT_ASYNC, answered by XTYP_XACT_COMPLETE, abandoned
// at the limit), many in flight at once. Wine's DDEML completes an asynchronous poke as
// taken whatever the server answered, and an execute without the busy flag, so under Wine
// the transactions are synchronous on the DDE thread, one at a time.
//
// Conversations stay open for the next initiate of the same application and topic (the
// link opens one per record, and DdeConnect asks every window of the desktop), until the
// server ends them, a call on them goes unanswered, or newer ones take their place.

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/dde.h"

namespace orvo::platform::win32 {

class DdeWorker;

class DdeThreadClient final : public DdeClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};
    enum class Transactions { Asynchronous, Synchronous };

    // Asynchronous where DDEML carries the answers of asynchronous transactions.
    static Transactions defaultTransactions();

    // Starts the DDE thread; made and used on the window thread.
    explicit DdeThreadClient(std::chrono::milliseconds timeout = kDefaultTimeout,
                             Transactions transactions = defaultTransactions());
    // Ends the DDE thread; calls still out are dropped: their completions never run.
    ~DdeThreadClient() override;
    DdeThreadClient(const DdeThreadClient&) = delete;
    DdeThreadClient& operator=(const DdeThreadClient&) = delete;

    void initiate(std::string_view application, std::string_view topic, Completion done) override;
    void terminate() override;
    void poke(std::string_view item, std::string_view data, Completion done) override;
    void execute(std::string_view command, Completion done) override;

    // Calls made whose completion has not run yet.
    std::size_t callsOut() const { return calls_.size(); }

  private:
    struct Call {
        std::uint64_t id = 0;
        Completion done;
        std::optional<DdeOutcome> outcome;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void handOver(int kind, std::string_view first, std::string_view second, Completion done);
    void completed(std::uint64_t id, DdeOutcome outcome);
    void runCompletions();

    HWND window_ = nullptr;  // receives the outcomes from the DDE thread
    std::unique_ptr<DdeWorker> worker_;
    std::uint64_t nextId_ = 1;
    std::deque<Call> calls_;  // oldest first; completions run from the front
    bool running_ = false;    // a completion is running: the ones it makes wait their turn
};

}  // namespace orvo::platform::win32
