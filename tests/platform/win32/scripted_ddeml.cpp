/*
 * Stands in for DDEML: instances, string handles and conversations are entries in maps, keyed by
 * handles drawn from one counter. transaction() queues each asynchronous request with the answer
 * the script gives for it. serveNext hands the queue head to the server by setting a timer on the
 * calling thread's message-only window, with the conversation handle as the timer ID. WM_TIMER
 * reaches finishHead, which records the call, completes it through the instance's callback and
 * serves the next. An Ended answer posts kEndedMessage instead, and endedByPartner fails the whole
 * queue.
 */
#include "scripted_ddeml.h"

#include "platform/win32/message_window.h"

namespace orvo::test {
namespace {

// The server's window in every conversation: it exists as long as the test runs.
const HWND kServerWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x5E1));
// Posted to window_ with the conversation handle in wParam; windowProc routes it to
// endedByPartner.
constexpr UINT kEndedMessage = WM_APP + 7;

}  // namespace

// Its windows end with the DDE threads they were made on.
ScriptedDdeml::~ScriptedDdeml() = default;

int ScriptedDdeml::instances() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(instances_.size());
}

int ScriptedDdeml::conversations() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(conversations_.size());
}

int ScriptedDdeml::strings() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(strings_.size());
}

std::vector<ScriptedDdeml::Taken> ScriptedDdeml::taken() const {
    const std::lock_guard guard(lock_);
    return taken_;
}

UINT ScriptedDdeml::initialize(DWORD* instance, PFNCALLBACK callback, DWORD) {
    // The answers arrive on the thread that calls: a new DDE thread gets a window of its own.
    if (window_ == nullptr || GetWindowThreadProcessId(window_, nullptr) != GetCurrentThreadId())
        window_ = platform::win32::createMessageWindow("OrvoScriptedDdeml", &windowProc, this);
    // All kinds of handles and ids share nextHandle_, so no two of them are equal; the first one
    // is 0x1000.
    const std::lock_guard guard(lock_);
    *instance = static_cast<DWORD>(nextHandle_++);
    instances_[*instance] = callback;
    return DMLERR_NO_ERROR;
}

// Ends the instance's conversations too; its string handles are the caller's to free.
BOOL ScriptedDdeml::uninitialize(DWORD instance) {
    const std::lock_guard guard(lock_);
    // An unknown or already ended instance changes nothing.
    if (instances_.erase(instance) == 0) return FALSE;
    std::erase_if(conversations_, [&](const auto& entry) {
        if (entry.second.instance != instance) return false;
        // Timer IDs are conversation handles, so this cancels an answer in progress; queued
        // transactions get no completion.
        KillTimer(window_, reinterpret_cast<UINT_PTR>(entry.first));
        return true;
    });
    return TRUE;
}

HSZ ScriptedDdeml::createString(DWORD instance, const char*) {
    const std::lock_guard guard(lock_);
    if (!instances_.contains(instance)) return nullptr;
    // The owning instance is kept so that freeString from any other instance fails.
    const HSZ handle = reinterpret_cast<HSZ>(nextHandle_++);
    strings_[handle] = instance;
    return handle;
}

BOOL ScriptedDdeml::freeString(DWORD instance, HSZ text) {
    const std::lock_guard guard(lock_);
    const auto found = strings_.find(text);
    if (found == strings_.end() || found->second != instance) return FALSE;
    strings_.erase(found);
    return TRUE;
}

HCONV ScriptedDdeml::connect(DWORD instance, HSZ, HSZ) {
    const std::lock_guard guard(lock_);
    if (!instances_.contains(instance)) return nullptr;
    const HCONV handle = reinterpret_cast<HCONV>(nextHandle_++);
    Conversation opened;
    opened.instance = instance;
    conversations_[handle] = std::move(opened);
    return handle;
}

BOOL ScriptedDdeml::disconnect(HCONV conversation) {
    const std::lock_guard guard(lock_);
    // A WM_TIMER already queued for this handle then finds no conversation in finishHead and does
    // nothing.
    KillTimer(window_, reinterpret_cast<UINT_PTR>(conversation));
    return conversations_.erase(conversation) != 0;
}

HDDEDATA ScriptedDdeml::transaction(BYTE* data, DWORD size, HCONV conversation, HSZ, UINT format,
                                    UINT type, DWORD timeout, DWORD* result) {
    std::unique_lock guard(lock_);
    const auto found = conversations_.find(conversation);
    if (found == conversations_.end() || found->second.terminated) {
        if (found != conversations_.end())
            errors_[found->second.instance] = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    if (timeout != TIMEOUT_ASYNC) {  // the synchronous path has the real DDEML under Wine
        errors_[found->second.instance] = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    Pending pending;
    pending.id = static_cast<DWORD>(nextHandle_++);
    // Numbers run from 1 over all conversations. The data is taken as NUL-terminated: size 6 for
    // "hello" and its NUL gives "hello", and size 0 gives "".
    pending.call = {++sent_, type, format,
                    std::string(reinterpret_cast<const char*>(data), size > 0 ? size - 1 : 0)};
    // std::mutex is not recursive, so the script runs unlocked and may call the counting
    // accessors.
    guard.unlock();
    pending.answer = script_ ? script_(pending.call.number) : Answer{};
    guard.lock();
    // The callback later receives this same id as its transaction id.
    if (result != nullptr) *result = pending.id;
    Conversation& served = conversations_[conversation];
    served.queue.push_back(pending);
    errors_[served.instance] = DMLERR_NO_ERROR;
    guard.unlock();
    serveNext(conversation);
    return reinterpret_cast<HDDEDATA>(TRUE);
}

BOOL ScriptedDdeml::abandon(DWORD, HCONV conversation, DWORD transaction) {
    const std::lock_guard guard(lock_);
    const auto found = conversations_.find(conversation);
    if (found == conversations_.end()) return FALSE;
    // A transaction of 0 drops every queued one; none of the dropped ones gets a completion.
    std::erase_if(found->second.queue, [&](const Pending& pending) {
        return transaction == 0 || pending.id == transaction;
    });
    found->second.serving = false;
    KillTimer(window_, reinterpret_cast<UINT_PTR>(conversation));
    return TRUE;
}

UINT ScriptedDdeml::lastError(DWORD instance) {
    const std::lock_guard guard(lock_);
    const auto found = errors_.find(instance);
    // An instance with no error set reads as DMLERR_NO_ERROR.
    return found == errors_.end() ? DMLERR_NO_ERROR : found->second;
}

UINT ScriptedDdeml::queryConversation(HCONV conversation, CONVINFO* info) {
    const std::lock_guard guard(lock_);
    const auto found = conversations_.find(conversation);
    if (found == conversations_.end()) return 0;
    // The partner's end is told by ST_TERMINATED before the conversation is let go.
    info->wStatus = ST_CONNECTED | ST_CLIENT | (found->second.terminated ? ST_TERMINATED : 0);
    info->hwndPartner = kServerWindow;
    return TRUE;
}

bool ScriptedDdeml::windowExists(HWND window) {
    return window == kServerWindow;
}

bool ScriptedDdeml::answersWithin(HWND window, UINT) {
    const std::lock_guard guard(lock_);
    // Once a Hung answer has reached a queue head this is false, and nothing shown clears
    // serverHangs_.
    return window == kServerWindow && !serverHangs_;
}

// The head of the conversation's queue goes into the server's hands, unless one is there.
void ScriptedDdeml::serveNext(HCONV handle) {
    std::unique_lock guard(lock_);
    const auto found = conversations_.find(handle);
    // serving keeps it to one transaction in the server's hands per conversation.
    if (found == conversations_.end() || found->second.serving || found->second.queue.empty())
        return;
    found->second.serving = true;
    const Answer answer = found->second.queue.front().answer;
    switch (answer.kind) {
        case Answer::Kind::Hung:
            // serving stays true and no timer is set, so this conversation's queue stalls from
            // here on.
            serverHangs_ = true;  // nothing more is answered
            return;
        case Answer::Kind::Ended:
            // This is set at once, so queryConversation and new transactions see the end before
            // the posted message fails the queue.
            found->second.terminated = true;
            PostMessageA(window_, kEndedMessage, reinterpret_cast<WPARAM>(handle), 0);
            return;
        default:
            // Even with takesMs 0 the answer comes through the message loop and never from inside
            // transaction().
            SetTimer(window_, reinterpret_cast<UINT_PTR>(handle), answer.takesMs, nullptr);
            return;
    }
}

void ScriptedDdeml::finishHead(HCONV handle) {
    // WM_TIMER repeats, so it is killed first and each head is answered once.
    KillTimer(window_, reinterpret_cast<UINT_PTR>(handle));
    std::unique_lock guard(lock_);
    const auto found = conversations_.find(handle);
    // A late timer after abandon finds serving false and does nothing.
    if (found == conversations_.end() || !found->second.serving || found->second.queue.empty())
        return;
    const Pending pending = found->second.queue.front();
    found->second.queue.pop_front();
    found->second.serving = false;
    taken_.push_back(pending.call);
    guard.unlock();
    // A Refused answer gives no data and status 0, Busy gives DDE_FBUSY, and Accepted gives data
    // TRUE with DDE_FACK.
    switch (pending.answer.kind) {
        case Answer::Kind::Refused:
            complete(handle, pending, nullptr, 0);
            break;
        case Answer::Kind::Busy:
            complete(handle, pending, nullptr, DDE_FBUSY);
            break;
        default:
            complete(handle, pending, reinterpret_cast<HDDEDATA>(TRUE), DDE_FACK);
            break;
    }
    serveNext(handle);
}

// Every transaction still out on the conversation fails: no data handle, no flag.
void ScriptedDdeml::endedByPartner(HCONV handle) {
    std::unique_lock guard(lock_);
    const auto found = conversations_.find(handle);
    if (found == conversations_.end()) return;
    const std::deque<Pending> failed = std::move(found->second.queue);
    found->second.queue.clear();
    // The conversation stays in the map, terminated, until disconnect erases it.
    found->second.serving = false;
    guard.unlock();
    // The callbacks run unlocked, after the queue was emptied under the lock.
    for (const Pending& pending : failed) complete(handle, pending, nullptr, 0);
}

void ScriptedDdeml::complete(HCONV handle, const Pending& pending, HDDEDATA data, WORD status) {
    PFNCALLBACK callback = nullptr;
    {
        const std::lock_guard guard(lock_);
        const auto conversation = conversations_.find(handle);
        if (conversation == conversations_.end()) return;
        callback = instances_[conversation->second.instance];
    }
    if (callback != nullptr)
        callback(XTYP_XACT_COMPLETE, pending.call.format, handle, nullptr, nullptr, data,
                 pending.id, status);
}

LRESULT CALLBACK ScriptedDdeml::windowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    // Until the window's owner is set, every message gets default handling.
    auto* self = platform::win32::messageWindowOwner<ScriptedDdeml>(window);
    if (self != nullptr && message == WM_TIMER) {
        self->finishHead(reinterpret_cast<HCONV>(wParam));
        return 0;
    }
    if (self != nullptr && message == kEndedMessage) {
        self->endedByPartner(reinterpret_cast<HCONV>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::test
