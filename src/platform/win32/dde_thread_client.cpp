#include "platform/win32/dde_thread_client.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/ddeml_client.h"
#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {
namespace {

constexpr UINT kOutcomeMessage = WM_APP + 2;
constexpr UINT_PTR kWatchTimer = 1;
// How often the window thread looks whether the DDE thread is stuck.
constexpr UINT kWatchWorkerMs = 200;
// How long the DDE thread may stay in one step past its bound before it counts as stuck.
constexpr ULONGLONG kStuckGraceMs = 500;
// How long the end of the client waits for the DDE thread to end its conversations.
constexpr DWORD kEndPatienceMs = 1000;
// How often the DDE thread looks at the calls out: their time limits and their servers.
constexpr DWORD kWatchEveryMs = 20;
// A server that has answered nothing for this long, with nothing of ours in hand, is
// checked before the next call.
constexpr ULONGLONG kQuietMs = 50;
// How long a server that let a call go unanswered is given to show it answers again.
constexpr UINT kRecheckMs = 100;
// Conversations kept open for reuse: a workbook's and "System" need two.
constexpr std::size_t kConversationsKept = 4;

enum Kind { kInitiate, kTerminate, kPoke, kExecute };

// Unique in the process: an outcome that a stuck DDE thread posts late, perhaps to a window
// that took over its handle, names no call of another client.
std::atomic<std::uint64_t> nextCallId{1};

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

DWORD milliseconds(std::chrono::milliseconds limit) {
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 0x7FFFFFFF));
}

// The system's DDEML.
class SystemDdeml final : public DdemlApi {
  public:
    UINT initialize(DWORD* instance, PFNCALLBACK callback, DWORD command) override {
        return DdeInitializeA(instance, callback, command, 0);
    }
    BOOL uninitialize(DWORD instance) override { return DdeUninitialize(instance); }
    HSZ createString(DWORD instance, const char* text) override {
        return DdeCreateStringHandleA(instance, text, CP_WINANSI);
    }
    BOOL freeString(DWORD instance, HSZ text) override {
        return DdeFreeStringHandle(instance, text);
    }
    HCONV connect(DWORD instance, HSZ service, HSZ topic) override {
        return DdeConnect(instance, service, topic, nullptr);
    }
    BOOL disconnect(HCONV conversation) override { return DdeDisconnect(conversation); }
    HDDEDATA transaction(BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format,
                         UINT type, DWORD timeout, DWORD* result) override {
        return DdeClientTransaction(data, size, conversation, item, format, type, timeout, result);
    }
    BOOL abandon(DWORD instance, HCONV conversation, DWORD transaction) override {
        return DdeAbandonTransaction(instance, conversation, transaction);
    }
    UINT lastError(DWORD instance) override { return DdeGetLastError(instance); }
    UINT queryConversation(HCONV conversation, CONVINFO* info) override {
        return DdeQueryConvInfo(conversation, QID_SYNC, info);
    }
    bool windowExists(HWND window) override { return IsWindow(window) != 0; }
    bool answersWithin(HWND window, UINT timeoutMs) override {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) !=
               0;
    }
    ULONGLONG now() override { return GetTickCount64(); }
};

// A string handle of one instance, freed when it goes out of scope.
class ApiString {
  public:
    ApiString(DdemlApi& api, DWORD instance, const std::string& text)
        : api_(api), instance_(instance), handle_(api.createString(instance, text.c_str())) {}
    ~ApiString() {
        if (handle_ != nullptr) api_.freeString(instance_, handle_);
    }
    ApiString(const ApiString&) = delete;
    ApiString& operator=(const ApiString&) = delete;
    HSZ get() const { return handle_; }

  private:
    DdemlApi& api_;
    DWORD instance_;
    HSZ handle_;
};

}  // namespace

DdemlApi& systemDdeml() {
    static SystemDdeml ddeml;
    return ddeml;
}

// One call as the DDE thread receives it.
struct DdeRequest {
    int kind = kTerminate;
    std::string first;     // the application, the item or the command
    std::string second;    // the topic or the data
    std::uint64_t id = 0;  // whose completion gets the outcome; none for terminate
    DdeTimeLimits limits;  // as they were when the call was made
};

// The DDE thread: its conversations and the transactions out. Each conversation has a
// DDEML instance of its own, ended with it: Wine's DDEML keeps a conversation that its
// server ended, whatever DdeDisconnect is asked, and refuses to open another one with the
// same names in that instance. The thread shares the worker's life, so that a thread stuck
// in DDEML may be left behind.
class DdeWorker : public std::enable_shared_from_this<DdeWorker> {
  public:
    DdeWorker(DdemlApi& api, HWND outcomes, bool asynchronous)
        : api_(api),
          outcomes_(outcomes),
          asynchronous_(asynchronous),
          wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          ended_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~DdeWorker() {
        CloseHandle(wake_);
        CloseHandle(ended_);
    }
    DdeWorker(const DdeWorker&) = delete;
    DdeWorker& operator=(const DdeWorker&) = delete;

    void start() {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    // From the window thread.
    void submit(DdeRequest request) {
        {
            const std::lock_guard guard(lock_);
            requests_.push_back(std::move(request));
        }
        SetEvent(wake_);
    }
    // Asks the DDE thread to end; true when it has within `patienceMs`.
    bool stop(DWORD patienceMs) {
        stop_ = true;
        SetEvent(wake_);
        return WaitForSingleObject(ended_, patienceMs) == WAIT_OBJECT_0;
    }
    bool ended() const { return WaitForSingleObject(ended_, 0) == WAIT_OBJECT_0; }
    // The DDE thread has stayed in one step well past the step's bound.
    bool stuck() const {
        const ULONGLONG deadline = stepDeadline_;
        return deadline != 0 && api_.now() > deadline + kStuckGraceMs;
    }

  private:
    struct Conversation {
        std::string application;  // upper case
        std::string key;          // application and topic, upper case
        DWORD instance = 0;
        HCONV handle = nullptr;
    };
    struct Transaction {
        std::uint64_t id = 0;
        Conversation conversation;
        DWORD transaction = 0;
        ULONGLONG sent = 0;
        DWORD limitMs = 0;
    };
    // A step that waits for other programs, with the longest it should take.
    class Step {
      public:
        Step(DdemlApi& api, std::atomic<ULONGLONG>& deadline, DWORD boundMs) : deadline_(deadline) {
            deadline_ = api.now() + boundMs;
        }
        ~Step() { deadline_ = 0; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

      private:
        std::atomic<ULONGLONG>& deadline_;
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
    bool answersNow(const Conversation& conversation);
    bool busyWith(const std::string& application) const;
    bool inStream(const std::string& application) const;
    ULONGLONG lastAnswer(const std::string& application) const;
    void answered(HCONV conversation, DWORD transaction, HDDEDATA data, DWORD status);
    void watchTransactions();
    void wasAnswered(const std::string& application) { lastAnswer_[application] = api_.now(); }
    HWND serverWindow(HCONV conversation);
    bool standing(HCONV conversation) { return serverWindow(conversation) != nullptr; }
    void giveUp(Conversation conversation, DdeOutcome outcome);
    void unanswered(Conversation conversation);
    bool stillHung(const std::string& application);
    void endGivenUp();
    void keepOpen(const Conversation& conversation);
    DdeOutcome settled(DdeOutcome outcome, HCONV conversation);
    void report(std::uint64_t id, DdeOutcome outcome) const {
        PostMessageA(outcomes_, kOutcomeMessage, static_cast<WPARAM>(id),
                     static_cast<LPARAM>(outcome));
    }

    static thread_local DdeWorker* current;

    DdemlApi& api_;
    const HWND outcomes_;
    const bool asynchronous_;
    const HANDLE wake_;
    const HANDLE ended_;
    std::atomic<bool> stop_{false};
    std::atomic<ULONGLONG> stepDeadline_{0};  // 0 outside a step
    std::mutex lock_;
    std::deque<DdeRequest> requests_;  // handed over, not yet taken by the DDE thread

    // The DDE thread's own.
    DWORD callLimitMs_ = milliseconds(DdeTimeLimits{}.call);  // of the last call
    std::vector<Conversation> open_;                          // least recently used first
    Conversation conversation_;  // where the calls go; no handle when none
    DdeOutcome closedBecause_ = DdeOutcome::Unreachable;
    std::deque<Transaction> out_;        // asynchronous transactions out, oldest first
    std::vector<Conversation> givenUp_;  // to be ended once the calls handed over are served
    // By application: when the server last answered a call.
    std::unordered_map<std::string, ULONGLONG> lastAnswer_;
    // By application: the server window that last let a call go unanswered.
    std::unordered_map<std::string, HWND> hung_;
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
    for (const Conversation& open : open_) api_.uninitialize(open.instance);
    for (const Conversation& old : givenUp_) api_.uninitialize(old.instance);
    current = nullptr;
    SetEvent(ended_);
}

void DdeWorker::serveRequests() {
    std::deque<DdeRequest> taken;
    {
        const std::lock_guard guard(lock_);
        taken.swap(requests_);
    }
    for (const DdeRequest& request : taken) {
        if (stop_) return;
        callLimitMs_ = milliseconds(request.limits.call);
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
        const bool callsOut = std::any_of(out_.begin(), out_.end(), [&](const Transaction& out) {
            return out.conversation.handle == found.handle;
        });
        if (!callsOut && !standing(found.handle)) {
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
    if (api_.initialize(&instance, &DdeWorker::callback,
                        APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS) != DMLERR_NO_ERROR) {
        return std::nullopt;
    }
    HCONV handle = nullptr;
    {
        const ApiString service(api_, instance, request.first);
        const ApiString topic(api_, instance, request.second);
        const Step step(api_, stepDeadline_, callLimitMs_);
        handle = api_.connect(instance, service.get(), topic.get());
    }
    if (handle == nullptr) {
        if (api_.lastError(instance) == DMLERR_BUSY) closedBecause_ = DdeOutcome::Busy;
        api_.uninitialize(instance);
        return std::nullopt;
    }
    wasAnswered(application);
    return Conversation{std::move(application), std::move(key), instance, handle};
}

// Moves the conversation to the most recently used place; gives up the least recently
// used ones past the number kept, except those with transactions out.
void DdeWorker::keepOpen(const Conversation& conversation) {
    std::erase_if(open_,
                  [&](const Conversation& open) { return open.handle == conversation.handle; });
    open_.push_back(conversation);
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
    // What never left says why it could not go.
    const auto unsent = [type](DdeOutcome cause) {
        return type == XTYP_EXECUTE ? unsentExecute(cause) : cause;
    };
    if (conversation_.handle == nullptr) return report(request.id, unsent(closedBecause_));
    const Conversation on = conversation_;
    if (!answersNow(on)) {
        report(request.id, unsent(DdeOutcome::NoAnswer));
        return unanswered(on);
    }
    const DWORD limitMs =
        milliseconds(type == XTYP_EXECUTE ? request.limits.macro : request.limits.call);
    std::optional<ApiString> item;
    if (type == XTYP_POKE) item.emplace(api_, on.instance, request.first);
    std::string bytes = ddeText(type == XTYP_POKE ? request.second : request.first);
    DWORD result = 0;
    HDDEDATA answer = nullptr;
    UINT error = DMLERR_NO_ERROR;
    {
        const Step step(api_, stepDeadline_, asynchronous_ ? callLimitMs_ : limitMs);
        // An execute carries no format.
        answer = api_.transaction(reinterpret_cast<BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), on.handle,
                                  item ? item->get() : nullptr, type == XTYP_EXECUTE ? 0 : CF_TEXT,
                                  type, asynchronous_ ? TIMEOUT_ASYNC : limitMs, &result);
        error = api_.lastError(on.instance);
    }
    if (asynchronous_ && answer != nullptr) {
        out_.push_back({request.id, on, result, api_.now(), limitMs});
        return;
    }
    const DdeOutcome outcome = settled(outcomeOfTransaction(answer, result, error), on.handle);
    report(request.id, outcome);
    if (outcome == DdeOutcome::NoAnswer) return unanswered(on);
    if (outcome == DdeOutcome::Unreachable) return giveUp(on, outcome);
    wasAnswered(on.application);
}

// A call handed to a server cannot be taken back: one that a hung server takes later is
// written then, and again when it is sent anew. So after a quiet spell, a server with
// nothing of ours in hand is asked first whether it answers at all, within the call limit;
// a stream of calls is not slowed by it, and a server at work on our calls (a macro
// running) is judged by their answers instead.
bool DdeWorker::answersNow(const Conversation& conversation) {
    if (inStream(conversation.application)) return true;
    const HWND server = serverWindow(conversation.handle);
    if (server == nullptr) return true;  // ended: the transaction itself tells
    const Step step(api_, stepDeadline_, callLimitMs_);
    return api_.answersWithin(server, callLimitMs_);
}

// The server has calls of ours in hand.
bool DdeWorker::busyWith(const std::string& application) const {
    return std::any_of(out_.begin(), out_.end(), [&](const Transaction& out) {
        return out.conversation.application == application;
    });
}

// The server answered a moment ago, or has calls of ours in hand.
bool DdeWorker::inStream(const std::string& application) const {
    return api_.now() - lastAnswer(application) < kQuietMs || busyWith(application);
}

ULONGLONG DdeWorker::lastAnswer(const std::string& application) const {
    const auto found = lastAnswer_.find(application);
    return found == lastAnswer_.end() ? 0 : found->second;
}

// The server's window in the conversation; nullptr once the conversation has ended or its
// server has begun to end it.
HWND DdeWorker::serverWindow(HCONV conversation) {
    CONVINFO info{};
    info.cb = sizeof info;
    if (api_.queryConversation(conversation, &info) == 0) return nullptr;
    if ((info.wStatus & ST_CONNECTED) == 0 || (info.wStatus & ST_TERMINATED) != 0 ||
        !api_.windowExists(info.hwndPartner))
        return nullptr;
    return info.hwndPartner;
}

// Only a server that still holds the conversation can have refused: DDEML reports a
// transaction that failed because its server ended the conversation as not processed.
DdeOutcome DdeWorker::settled(DdeOutcome outcome, HCONV conversation) {
    return outcome == DdeOutcome::Refused && !standing(conversation) ? DdeOutcome::Unreachable
                                                                     : outcome;
}

void DdeWorker::answered(HCONV conversation, DWORD transaction, HDDEDATA data, DWORD status) {
    const auto found = std::find_if(out_.begin(), out_.end(), [&](const Transaction& out) {
        return out.conversation.handle == conversation && out.transaction == transaction;
    });
    if (found == out_.end()) return;  // abandoned already
    const Transaction done = *found;
    out_.erase(found);
    const DdeOutcome outcome =
        data != nullptr ? DdeOutcome::Accepted : outcomeOfAcknowledgement(LOWORD(status));
    report(done.id, settled(outcome, conversation));
    wasAnswered(done.conversation.application);
}

// A server works through its calls in order: only the oldest call it has of ours can be
// in its hands, and its clock starts at the later of its sending and the server's last
// answer. Past its limit, the server is taken as hung. A conversation that ended (its
// server closed it or went away) with transactions out gives them up as unreachable:
// they may be made again, never counted as refused.
void DdeWorker::watchTransactions() {
    for (;;) {
        const ULONGLONG now = api_.now();
        std::unordered_set<std::string> judged;
        const auto late = std::find_if(out_.begin(), out_.end(), [&](const Transaction& out) {
            const std::string& server = out.conversation.application;
            if (!judged.insert(server).second) return false;  // behind an older one
            return now >= std::max(out.sent, lastAnswer(server)) + out.limitMs;
        });
        if (late != out_.end()) {
            unanswered(late->conversation);
            continue;
        }
        const auto ended = std::find_if(out_.begin(), out_.end(), [&](const Transaction& out) {
            return !standing(out.conversation.handle);
        });
        if (ended == out_.end()) return;
        giveUp(ended->conversation, DdeOutcome::Unreachable);
    }
}

// Completes the conversation's transactions out with `outcome` and ends it; the calls made
// on it later complete with the same outcome, until the next initiate. Takes its own copy:
// the one given may live among the transactions it removes.
void DdeWorker::giveUp(Conversation conversation, DdeOutcome outcome) {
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
    if (abandoned) api_.abandon(conversation.instance, handle, 0);
    if (handle == conversation_.handle) {
        conversation_ = {};
        closedBecause_ = outcome;
    }
    std::erase_if(open_, [&](const Conversation& open) { return open.handle == handle; });
    const bool listed = std::any_of(givenUp_.begin(), givenUp_.end(),
                                    [&](const Conversation& old) { return old.handle == handle; });
    if (!listed) givenUp_.push_back(std::move(conversation));
}

// A server that let a call go unanswered hangs: every conversation with it is given up,
// and until it answers again, opening one fails at once instead of waiting anew.
void DdeWorker::unanswered(Conversation conversation) {
    if (const HWND server = serverWindow(conversation.handle))
        hung_[conversation.application] = server;
    std::vector<Conversation> same;
    for (const Conversation& open : open_) {
        if (open.application == conversation.application && open.handle != conversation.handle)
            same.push_back(open);
    }
    for (const Transaction& out : out_) {
        if (out.conversation.application == conversation.application &&
            out.conversation.handle != conversation.handle)
            same.push_back(out.conversation);
    }
    giveUp(std::move(conversation), DdeOutcome::NoAnswer);
    for (const Conversation& hung : same) giveUp(hung, DdeOutcome::NoAnswer);
}

bool DdeWorker::stillHung(const std::string& application) {
    const auto found = hung_.find(application);
    if (found == hung_.end()) return false;
    bool answers = !api_.windowExists(found->second);
    if (!answers) {
        const Step step(api_, stepDeadline_, kRecheckMs);
        answers = api_.answersWithin(found->second, kRecheckMs);
    }
    if (!answers) return true;
    hung_.erase(found);
    return false;
}

// Ending a conversation waits for its server's answer, as long as the server hangs: the
// calls already handed over are served first, and a server known to hang is left alone
// until it answers again.
void DdeWorker::endGivenUp() {
    std::erase_if(givenUp_, [this](const Conversation& old) {
        if (hung_.contains(old.application)) return false;
        const Step step(api_, stepDeadline_, callLimitMs_);
        api_.disconnect(old.handle);
        api_.uninitialize(old.instance);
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

DdeThreadClient::DdeThreadClient(Transactions transactions, DdemlApi& ddeml)
    : transactions_(transactions),
      ddeml_(ddeml),
      window_(createMessageWindow("OrvoDdeCompletions", &DdeThreadClient::windowProc, this)) {
    if (window_ != nullptr) SetTimer(window_, kWatchTimer, kWatchWorkerMs, nullptr);
    worker();
}

DdeThreadClient::~DdeThreadClient() {
    if (worker_) worker_->stop(kEndPatienceMs);
    if (stuck_) stuck_->stop(0);
    worker_.reset();
    stuck_.reset();
    if (window_ != nullptr) {
        KillTimer(window_, kWatchTimer);
        DestroyWindow(window_);
    }
}

// The DDE thread that takes the calls: none while one left stuck has not ended yet.
DdeWorker* DdeThreadClient::worker() {
    if (!worker_ && stuck_ && stuck_->ended()) stuck_.reset();
    if (!worker_ && !stuck_) {
        worker_ = std::make_shared<DdeWorker>(ddeml_, window_,
                                              transactions_ == Transactions::Asynchronous);
        worker_->start();
    }
    return worker_.get();
}

void DdeThreadClient::initiate(std::string_view application, std::string_view topic,
                               Completion done) {
    handOver(kInitiate, application, topic, std::move(done));
}

void DdeThreadClient::terminate() {
    if (DdeWorker* dde = worker()) dde->submit({kTerminate, {}, {}, 0, limits_});
}

void DdeThreadClient::poke(std::string_view item, std::string_view data, Completion done) {
    handOver(kPoke, item, data, std::move(done));
}

void DdeThreadClient::execute(std::string_view command, Completion done) {
    handOver(kExecute, command, {}, std::move(done));
}

void DdeThreadClient::handOver(int kind, std::string_view first, std::string_view second,
                               Completion done) {
    const std::uint64_t id = nextCallId++;
    calls_.push_back({id, std::move(done), std::nullopt});
    if (DdeWorker* dde = worker())
        return dde->submit({kind, std::string(first), std::string(second), id, limits_});
    // Nothing would be sent before the stuck DDE thread ends.
    const DdeOutcome outcome = DdeOutcome::NoAnswer;
    PostMessageA(window_, kOutcomeMessage, static_cast<WPARAM>(id),
                 static_cast<LPARAM>(kind == kExecute ? unsentExecute(outcome) : outcome));
}

// A DDE thread stuck in one step (DdeConnect waits for every window of the desktop, without
// a limit): its calls are not known to have been answered, and it is left to end by itself.
// The outcomes it sent before are taken first.
void DdeThreadClient::watchWorker() {
    if (!worker_ || !worker_->stuck()) return;
    worker_->stop(0);
    stuck_ = std::move(worker_);
    MSG message{};
    while (PeekMessageA(&message, window_, kOutcomeMessage, kOutcomeMessage, PM_REMOVE)) {
        const auto call = std::find_if(calls_.begin(), calls_.end(), [&](const Call& made) {
            return made.id == static_cast<std::uint64_t>(message.wParam);
        });
        if (call != calls_.end()) call->outcome = static_cast<DdeOutcome>(message.lParam);
    }
    for (Call& call : calls_) {
        if (!call.outcome) call.outcome = DdeOutcome::NoAnswer;
    }
    runCompletions();
}

void DdeThreadClient::completed(std::uint64_t id, DdeOutcome outcome) {
    const auto call = std::find_if(calls_.begin(), calls_.end(),
                                   [id](const Call& made) { return made.id == id; });
    if (call == calls_.end() || call->outcome) return;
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
    auto* self = messageWindowOwner<DdeThreadClient>(window);
    if (message == kOutcomeMessage) {
        if (self != nullptr)
            self->completed(static_cast<std::uint64_t>(wParam), static_cast<DdeOutcome>(lParam));
        return 0;
    }
    if (message == WM_TIMER && wParam == kWatchTimer) {
        if (self != nullptr) self->watchWorker();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::platform::win32
