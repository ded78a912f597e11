#pragma once
// The client end of DDE conversations, kept off the window thread. DDEML binds an instance
// to the thread that made it, and its calls wait for the server, so the instance lives on
// a DDE thread of its own with its own message loop: DdeConnect, the transactions and
// DdeDisconnect all run there. The window thread hands each call over and goes on; each
// completion is posted back to the window thread and runs there, in the order of the calls.
//
// A server works through its calls one at a time, in order, and answers an execute only
// once its macro has ended. So a call is judged unanswered only when its server has
// answered nothing for the call's limit (DdeTimeLimits: `macro` for an execute, `call` for
// the rest) since the call could start: the later of its sending and the server's answer
// before it. It then completes NoAnswer, and so does every call behind it on that server
// without waiting again: a hung server costs its limit once. Its conversations are then
// given up. Nothing is ever sent twice: a call handed to DDEML cannot be taken back, and a
// hung server would still carry it out when it wakes. So after a quiet spell with nothing
// of ours in its hands, a server is first asked to answer a message within the call limit,
// and a server that does not is handed nothing.
//
// DdeConnect asks every window of the desktop and has no time limit of its own: when the
// DDE thread stays in one step past that step's bound, the calls handed to it complete
// NoAnswer and it is left to end by itself; a fresh DDE thread takes the calls once it has.
// The end of the client waits for the DDE thread a bounded time only.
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

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/dde.h"

namespace orvo::platform::win32 {

class DdeWorker;

// The DDEML functions the DDE thread calls, the probe of a server's window and the clock:
// the system's by default, a scripted DDEML in the tests. Called on the DDE thread only.
class DdemlApi {
  public:
    virtual ~DdemlApi() = default;
    virtual UINT initialize(DWORD* instance, PFNCALLBACK callback, DWORD command) = 0;
    virtual BOOL uninitialize(DWORD instance) = 0;
    virtual HSZ createString(DWORD instance, const char* text) = 0;
    virtual BOOL freeString(DWORD instance, HSZ text) = 0;
    virtual HCONV connect(DWORD instance, HSZ service, HSZ topic) = 0;
    virtual BOOL disconnect(HCONV conversation) = 0;
    virtual HDDEDATA transaction(BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format,
                                 UINT type, DWORD timeout, DWORD* result) = 0;
    virtual BOOL abandon(DWORD instance, HCONV conversation, DWORD transaction) = 0;
    virtual UINT lastError(DWORD instance) = 0;
    virtual UINT queryConversation(HCONV conversation, CONVINFO* info) = 0;
    virtual bool windowExists(HWND window) = 0;
    // The window answers a message within the time given.
    virtual bool answersWithin(HWND window, UINT timeoutMs) = 0;
    virtual ULONGLONG now() = 0;
};

DdemlApi& systemDdeml();

class DdeThreadClient final : public DdeClient {
  public:
    enum class Transactions { Asynchronous, Synchronous };

    // Asynchronous where DDEML carries the answers of asynchronous transactions.
    static Transactions defaultTransactions();

    // Starts the DDE thread; made and used on the window thread.
    explicit DdeThreadClient(Transactions transactions = defaultTransactions(),
                             DdemlApi& ddeml = systemDdeml());
    // Ends the DDE thread, waiting for it a bounded time; calls still out are dropped: their
    // completions never run.
    ~DdeThreadClient() override;
    DdeThreadClient(const DdeThreadClient&) = delete;
    DdeThreadClient& operator=(const DdeThreadClient&) = delete;

    void setTimeLimits(DdeTimeLimits limits) override { limits_ = limits; }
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
    DdeWorker* worker();
    void watchWorker();

    const Transactions transactions_;
    DdemlApi& ddeml_;
    DdeTimeLimits limits_;
    HWND window_ = nullptr;  // receives the outcomes from the DDE thread
    // Shared with the DDE thread, which may outlive the client when it is stuck.
    std::shared_ptr<DdeWorker> worker_;
    std::shared_ptr<DdeWorker> stuck_;  // left to end by itself; none is made meanwhile
    std::deque<Call> calls_;            // oldest first; completions run from the front
    bool running_ = false;  // a completion is running: the ones it makes wait their turn
};

}  // namespace orvo::platform::win32
