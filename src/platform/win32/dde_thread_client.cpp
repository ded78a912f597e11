#include "platform/win32/dde_thread_client.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win32/ddeml_client.h"
#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {
namespace {

constexpr UINT kOutcomeMessage = WM_APP + 2;
// How often the DDE thread looks at the calls out: their time limits and their servers.
constexpr DWORD kWatchEveryMs = 20;
// A conversation without an answer for this long is checked before the next call.
constexpr ULONGLONG kQuietMs = 50;
// How long a server that let a call go unanswered is given to show it answers again.
constexpr UINT kRecheckMs = 100;
// Conversations kept open for reuse: a workbook's and "System" need two.
constexpr std::size_t kConversationsKept = 4;

enum Kind { kInitiate, kTerminate, kPoke, kExecute };

bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// DDE compares application and topic names without regard to case.
std::string upperCase(std::string_view text) {
    std::string upper(text);
    if (!upper.empty()) CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

bool answersWithin(HWND window, UINT timeoutMs) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
}

// The server's window in the conversation; nullptr once the conversation has ended.
HWND serverWindow(HCONV conversation) {
    CONVINFO info{};
    info.cb = sizeof info;
    if (DdeQueryConvInfo(conversation, QID_SYNC, &info) == 0) return nullptr;
    if ((info.wStatus & ST_CONNECTED) == 0 || !IsWindow(info.hwndPartner)) return nullptr;
    return info.hwndPartner;
}

// The conversation still stands: the server has not ended it and its window is there.
bool standing(HCONV conversation) {
    return serverWindow(conversation) != nullptr;
}

}  // namespace

// One call as the DDE thread receives it.
struct DdeRequest {
    int kind = kTerminate;
    std::string first;     // the application, the item or the command
    std::string second;    // the topic or the data
    std::uint64_t id = 0;  // whose completion gets the outcome; none for terminate
};

// The DDE thread: its conversations and the transactions out. Each conversation has a
// DDEML instance of its own, ended with it: Wine's DDEML keeps a conversation that its
// server ended, whatever DdeDisconnect is asked, and refuses to open another one with the
// same names in that instance.
class DdeWorker {
  public:
    DdeWorker(HWND outcomes, DWORD timeoutMs, bool asynchronous)
        : outcomes_(outcomes),
          timeoutMs_(timeoutMs),
          asynchronous_(asynchronous),
          wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          thread_([this] { run(); }) {}
    ~DdeWorker() {
        stop_ = true;
        SetEvent(wake_);
        thread_.join();
        CloseHandle(wake_);
    }
    DdeWorker(const DdeWorker&) = delete;
    DdeWorker& operator=(const DdeWorker&) = delete;

    // From the window thread.
    void submit(DdeRequest request) {
        {
            const std::lock_guard guard(lock_);
            requests_.push_back(std::move(request));
        }
        SetEvent(wake_);
    }

  private:
    struct Conversation {
        std::string application;  // upper case
        std::string key;          // application and topic, upper case
        DWORD instance = 0;
        HCONV handle = nullptr;
        ULONGLONG lastAnswer = 0;  // when the server last answered on it
    };
    struct Transaction {
        std::uint64_t id = 0;
        Conversation conversation;
        DWORD transaction = 0;
        ULONGLONG deadline = 0;
    };

    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    void run();
    void serveRequests();
    void serve(const DdeRequest& request);
    void initiate(const DdeRequest& request);
    std::optional<Conversation> connect(const DdeRequest& request, std::string application,
                                        std::string key);
    void transact(const DdeRequest& request, UINT type);
    bool answersNow(const Conversation& conversation) const;
    bool inStream(const Conversation& conversation) const;
    void answered(HCONV conversation, DWORD transaction, HDDEDATA data, DWORD status);
    void watchTransactions();
    void wasAnswered(HCONV conversation);
    void giveUp(const Conversation& conversation, DdeOutcome outcome);
    void unanswered(const Conversation& conversation);
    bool stillHung(const std::string& application);
    void endGivenUp();
    void keepOpen(Conversation conversation);
    static DdeOutcome settled(DdeOutcome outcome, HCONV conversation);
    void report(std::uint64_t id, DdeOutcome outcome) const {
        PostMessageA(outcomes_, kOutcomeMessage, static_cast<WPARAM>(id),
                     static_cast<LPARAM>(outcome));
    }

    static thread_local DdeWorker* current;

    const HWND outcomes_;
    const DWORD timeoutMs_;
    const bool asynchronous_;
    const HANDLE wake_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::deque<DdeRequest> requests_;  // handed over, not yet taken by the DDE thread

    // The DDE thread's own.
    std::vector<Conversation> open_;  // least recently used first
    Conversation conversation_;       // where the calls go; no handle when none
    DdeOutcome closedBecause_ = DdeOutcome::Unreachable;
    std::deque<Transaction> out_;        // asynchronous transactions out, oldest first
    std::vector<Conversation> givenUp_;  // to be ended once the calls handed over are served
    // By application: the server window that last let a call go unanswered.
    std::unordered_map<std::string, HWND> hung_;

    std::thread thread_;  // last: starts when everything else stands
};

thread_local DdeWorker* DdeWorker::current = nullptr;

void DdeWorker::run() {
    current = this;
    while (!stop_) {
        MsgWaitForMultipleObjects(1, &wake_, FALSE, out_.empty() ? INFINITE : kWatchEveryMs,
                                  QS_ALLINPUT);
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        watchTransactions();
        serveRequests();
        endGivenUp();
    }
    // Ending an instance ends its conversation; what is still out is dropped.
    for (const Conversation& open : open_) DdeUninitialize(open.instance);
    for (const Conversation& old : givenUp_) DdeUninitialize(old.instance);
    current = nullptr;
}

void DdeWorker::serveRequests() {
    std::deque<DdeRequest> taken;
    {
        const std::lock_guard guard(lock_);
        taken.swap(requests_);
    }
    for (const DdeRequest& request : taken) {
        if (stop_) return;
        serve(request);
    }
}

void DdeWorker::serve(const DdeRequest& request) {
    switch (request.kind) {
        case kInitiate:
            return initiate(request);
        case kTerminate:
            conversation_ = {};
            closedBecause_ = DdeOutcome::Unreachable;
            return;
        case kPoke:
            return transact(request, XTYP_POKE);
        case kExecute:
            return transact(request, XTYP_EXECUTE);
        default:
            return;
    }
}

void DdeWorker::initiate(const DdeRequest& request) {
    conversation_ = {};
    std::string application = upperCase(request.first);
    if (stillHung(application)) {
        closedBecause_ = DdeOutcome::NoAnswer;
        return report(request.id, closedBecause_);
    }
    std::string key = application + '\n' + upperCase(request.second);
    const auto kept = std::find_if(open_.begin(), open_.end(),
                                   [&](const Conversation& open) { return open.key == key; });
    if (kept != open_.end()) {
        const Conversation found = *kept;
        if (!inStream(found) && !standing(found.handle)) {
            giveUp(found, DdeOutcome::Unreachable);
        } else if (!answersNow(found)) {
            unanswered(found);
            closedBecause_ = DdeOutcome::NoAnswer;
            return report(request.id, closedBecause_);
        } else {
            keepOpen(found);
            conversation_ = found;
            return report(request.id, DdeOutcome::Accepted);
        }
    }
    const auto opened = connect(request, std::move(application), std::move(key));
    if (!opened) return report(request.id, closedBecause_);
    conversation_ = *opened;
    keepOpen(*opened);
    report(request.id, DdeOutcome::Accepted);
}

// A new instance and its conversation; none, with the reason in closedBecause_, when no
// server answers for the topic.
std::optional<DdeWorker::Conversation> DdeWorker::connect(const DdeRequest& request,
                                                          std::string application,
                                                          std::string key) {
    closedBecause_ = DdeOutcome::Unreachable;
    DWORD instance = 0;
    if (DdeInitializeA(&instance, &DdeWorker::callback,
                       APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR) {
        return std::nullopt;
    }
    HCONV handle = nullptr;
    {
        const DdeString service(instance, request.first);
        const DdeString topic(instance, request.second);
        handle = DdeConnect(instance, service.get(), topic.get(), nullptr);
    }
    if (handle == nullptr) {
        if (DdeGetLastError(instance) == DMLERR_BUSY) closedBecause_ = DdeOutcome::Busy;
        DdeUninitialize(instance);
        return std::nullopt;
    }
    return Conversation{std::move(application), std::move(key), instance, handle, GetTickCount64()};
}

// Moves the conversation to the most recently used place; gives up the least recently
// used ones past the number kept, except those with transactions out.
void DdeWorker::keepOpen(Conversation conversation) {
    std::erase_if(open_,
                  [&](const Conversation& open) { return open.handle == conversation.handle; });
    open_.push_back(std::move(conversation));
    std::vector<Conversation> surplus;
    for (auto oldest = open_.begin();
         oldest + 1 != open_.end() && open_.size() - surplus.size() > kConversationsKept;
         ++oldest) {
        const bool busy = std::any_of(out_.begin(), out_.end(), [&](const Transaction& out) {
            return out.conversation.handle == oldest->handle;
        });
        if (!busy && oldest->handle != conversation_.handle) surplus.push_back(*oldest);
    }
    for (const Conversation& old : surplus) giveUp(old, DdeOutcome::Unreachable);
}

void DdeWorker::transact(const DdeRequest& request, UINT type) {
    if (conversation_.handle == nullptr) return report(request.id, closedBecause_);
    if (!answersNow(conversation_)) {
        report(request.id, DdeOutcome::NoAnswer);
        return unanswered(conversation_);
    }
    std::optional<DdeString> item;
    if (type == XTYP_POKE) item.emplace(conversation_.instance, request.first);
    std::string bytes = ddeText(type == XTYP_POKE ? request.second : request.first);
    DWORD result = 0;
    const HDDEDATA answer = DdeClientTransaction(
        reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()),
        conversation_.handle, item ? item->get() : nullptr, CF_TEXT, type,
        asynchronous_ ? TIMEOUT_ASYNC : timeoutMs_, &result);
    const UINT error = DdeGetLastError(conversation_.instance);
    if (asynchronous_ && answer != nullptr) {
        out_.push_back({request.id, conversation_, result, GetTickCount64() + timeoutMs_});
        return;
    }
    const DdeOutcome outcome =
        settled(outcomeOfTransaction(answer, result, error), conversation_.handle);
    report(request.id, outcome);
    if (outcome == DdeOutcome::NoAnswer) return unanswered(conversation_);
    if (outcome == DdeOutcome::Unreachable) return giveUp(conversation_, outcome);
    wasAnswered(conversation_.handle);
}

// A call handed to a server cannot be taken back: one that a hung server takes later is
// written then, and again when it is sent anew. So after a quiet spell, the server's
// window is asked first whether it answers at all, within the time limit; a stream of
// calls is not slowed by it.
bool DdeWorker::answersNow(const Conversation& conversation) const {
    if (inStream(conversation)) return true;
    const HWND server = serverWindow(conversation.handle);
    return server == nullptr ||  // ended: the transaction itself tells
           answersWithin(server, timeoutMs_);
}

// The server answered on the conversation a moment ago, or has calls of it in hand.
bool DdeWorker::inStream(const Conversation& conversation) const {
    return GetTickCount64() - conversation.lastAnswer < kQuietMs ||
           std::any_of(out_.begin(), out_.end(), [&](const Transaction& out) {
               return out.conversation.handle == conversation.handle;
           });
}

void DdeWorker::wasAnswered(HCONV conversation) {
    const ULONGLONG now = GetTickCount64();
    if (conversation_.handle == conversation) conversation_.lastAnswer = now;
    for (Conversation& open : open_) {
        if (open.handle == conversation) open.lastAnswer = now;
    }
}

// Only a server that still holds the conversation can have refused: some DDEML (Wine's)
// reports a conversation that its server ended under a transaction as a refusal.
DdeOutcome DdeWorker::settled(DdeOutcome outcome, HCONV conversation) {
    return outcome == DdeOutcome::Refused && !standing(conversation) ? DdeOutcome::Unreachable
                                                                     : outcome;
}

void DdeWorker::answered(HCONV conversation, DWORD transaction, HDDEDATA data, DWORD status) {
    const auto found = std::find_if(out_.begin(), out_.end(), [&](const Transaction& out) {
        return out.conversation.handle == conversation && out.transaction == transaction;
    });
    if (found == out_.end()) return;  // abandoned already
    const DdeOutcome outcome =
        data != nullptr ? DdeOutcome::Accepted : outcomeOfAcknowledgement(LOWORD(status));
    report(found->id, settled(outcome, conversation));
    out_.erase(found);
    wasAnswered(conversation);
}

// A transaction past its time limit gives its conversation up as unanswered; a
// conversation that ended (its server closed it or went away) with transactions out gives
// them up as unreachable: they may be made again, never counted as refused.
void DdeWorker::watchTransactions() {
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const auto late = std::find_if(out_.begin(), out_.end(),
                                       [&](const Transaction& out) { return out.deadline <= now; });
        if (late != out_.end()) {
            unanswered(late->conversation);
            continue;
        }
        const auto ended = std::find_if(out_.begin(), out_.end(), [](const Transaction& out) {
            return !standing(out.conversation.handle);
        });
        if (ended == out_.end()) return;
        giveUp(ended->conversation, DdeOutcome::Unreachable);
    }
}

// Completes the conversation's transactions out with `outcome` and ends it; the calls made
// on it later complete with the same outcome, until the next initiate.
void DdeWorker::giveUp(const Conversation& conversation, DdeOutcome outcome) {
    const HCONV handle = conversation.handle;
    bool abandoned = false;
    for (auto out = out_.begin(); out != out_.end();) {
        if (out->conversation.handle != handle) {
            ++out;
            continue;
        }
        report(out->id, outcome);
        out = out_.erase(out);
        abandoned = true;
    }
    if (abandoned) DdeAbandonTransaction(conversation.instance, handle, 0);
    if (handle == conversation_.handle) {
        conversation_ = {};
        closedBecause_ = outcome;
    }
    std::erase_if(open_, [&](const Conversation& open) { return open.handle == handle; });
    const bool listed = std::any_of(givenUp_.begin(), givenUp_.end(),
                                    [&](const Conversation& old) { return old.handle == handle; });
    if (!listed) givenUp_.push_back(conversation);
}

// A server that let a call go unanswered hangs: every conversation with it is given up,
// and until it answers again, opening one fails at once instead of waiting anew.
void DdeWorker::unanswered(const Conversation& conversation) {
    if (const HWND server = serverWindow(conversation.handle))
        hung_[conversation.application] = server;
    std::vector<Conversation> same{conversation};
    for (const Conversation& open : open_) {
        if (open.application == conversation.application && open.handle != conversation.handle)
            same.push_back(open);
    }
    for (const Conversation& hung : same) giveUp(hung, DdeOutcome::NoAnswer);
}

bool DdeWorker::stillHung(const std::string& application) {
    const auto found = hung_.find(application);
    if (found == hung_.end()) return false;
    if (IsWindow(found->second) && !answersWithin(found->second, kRecheckMs)) return true;
    hung_.erase(found);
    return false;
}

// Ending a conversation waits for its server's answer, as long as the server hangs: the
// calls already handed over are served first, and a server known to hang is left alone
// until it answers again.
void DdeWorker::endGivenUp() {
    std::erase_if(givenUp_, [this](const Conversation& old) {
        if (hung_.contains(old.application)) return false;
        DdeDisconnect(old.handle);
        DdeUninitialize(old.instance);
        return true;
    });
}

HDDEDATA CALLBACK DdeWorker::callback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA data,
                                      ULONG_PTR data1, ULONG_PTR data2) {
    if (type == XTYP_XACT_COMPLETE && current != nullptr) {
        current->answered(conversation, static_cast<DWORD>(data1), data, static_cast<DWORD>(data2));
    }
    return nullptr;
}

// ---- The window thread's side ----------------------------------------------------------

DdeThreadClient::Transactions DdeThreadClient::defaultTransactions() {
    return runningUnderWine() ? Transactions::Synchronous : Transactions::Asynchronous;
}

DdeThreadClient::DdeThreadClient(std::chrono::milliseconds timeout, Transactions transactions)
    : window_(createMessageWindow("OrvoDdeCompletions", &DdeThreadClient::windowProc, this)),
      worker_(std::make_unique<DdeWorker>(window_, static_cast<DWORD>(timeout.count()),
                                          transactions == Transactions::Asynchronous)) {}

DdeThreadClient::~DdeThreadClient() {
    worker_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
}

void DdeThreadClient::initiate(std::string_view application, std::string_view topic,
                               Completion done) {
    handOver(kInitiate, application, topic, std::move(done));
}

void DdeThreadClient::terminate() {
    worker_->submit({kTerminate, {}, {}, 0});
}

void DdeThreadClient::poke(std::string_view item, std::string_view data, Completion done) {
    handOver(kPoke, item, data, std::move(done));
}

void DdeThreadClient::execute(std::string_view command, Completion done) {
    handOver(kExecute, command, {}, std::move(done));
}

void DdeThreadClient::handOver(int kind, std::string_view first, std::string_view second,
                               Completion done) {
    const std::uint64_t id = nextId_++;
    calls_.push_back({id, std::move(done), std::nullopt});
    worker_->submit({kind, std::string(first), std::string(second), id});
}

void DdeThreadClient::completed(std::uint64_t id, DdeOutcome outcome) {
    const auto call = std::find_if(calls_.begin(), calls_.end(),
                                   [id](const Call& made) { return made.id == id; });
    if (call == calls_.end()) return;
    call->outcome = outcome;
    runCompletions();
}

// From the front only, so that completions keep the calls' order whichever answer came
// first.
void DdeThreadClient::runCompletions() {
    if (running_) return;
    running_ = true;
    while (!calls_.empty() && calls_.front().outcome) {
        Call call = std::move(calls_.front());
        calls_.pop_front();
        if (call.done) call.done(*call.outcome);
    }
    running_ = false;
}

LRESULT CALLBACK DdeThreadClient::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == kOutcomeMessage) {
        if (auto* self = messageWindowOwner<DdeThreadClient>(window)) {
            self->completed(static_cast<std::uint64_t>(wParam), static_cast<DdeOutcome>(lParam));
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::platform::win32
