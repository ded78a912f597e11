#pragma once
// A scripted DDEML behind the DDE thread's seam, for the asynchronous path under Wine (whose
// DDEML loses the completions behind the first transaction in flight). It follows the
// documented behaviour: a conversation's transactions are served one at a time in the
// order they came; each asynchronous one is answered by XTYP_XACT_COMPLETE through the
// instance's callback, from a message-only window on the calling (DDE) thread, with a data
// handle of TRUE when it was taken and none otherwise, the DDE_ flags in the status; a
// conversation that its partner ends carries ST_TERMINATED, its transactions fail, and a new
// transaction on it fails at once with DMLERR_NO_CONV_ESTABLISHED; DdeAbandonTransaction
// with no transaction drops the conversation's transactions out. Instances, conversations
// and string handles are counted, so that a leak shows.

#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/dde_thread_client.h"

namespace orvo::test {

class ScriptedDdeml final : public platform::win32::DdemlApi {
  public:
    // What the server does with a transaction once it reaches it.
    struct Answer {
        enum class Kind { Accepted, Refused, Busy, Hung, Ended };
        Kind kind = Kind::Accepted;
        DWORD takesMs = 0;
    };
    // By the transaction's number (from 1, over every conversation, in the order sent).
    using Script = std::function<Answer(unsigned number)>;
    // One transaction as the server took it.
    struct Taken {
        unsigned number = 0;
        UINT type = 0;
        UINT format = 0;
        std::string data;
    };

    explicit ScriptedDdeml(Script script) : script_(std::move(script)) {}
    ~ScriptedDdeml() override;

    // From any thread.
    int instances() const;
    int conversations() const;
    int strings() const;
    std::vector<Taken> taken() const;

    UINT initialize(DWORD* instance, PFNCALLBACK callback, DWORD command) override;
    BOOL uninitialize(DWORD instance) override;
    HSZ createString(DWORD instance, const char* text) override;
    BOOL freeString(DWORD instance, HSZ text) override;
    HCONV connect(DWORD instance, HSZ service, HSZ topic) override;
    BOOL disconnect(HCONV conversation) override;
    HDDEDATA transaction(BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format,
                         UINT type, DWORD timeout, DWORD* result) override;
    BOOL abandon(DWORD instance, HCONV conversation, DWORD transaction) override;
    UINT lastError(DWORD instance) override;
    UINT queryConversation(HCONV conversation, CONVINFO* info) override;
    bool windowExists(HWND window) override;
    bool answersWithin(HWND window, UINT timeoutMs) override;
    ULONGLONG now() override { return GetTickCount64(); }

  private:
    struct Pending {
        DWORD id = 0;
        Taken call;
        Answer answer;
    };
    struct Conversation {
        DWORD instance = 0;
        bool terminated = false;
        bool serving = false;  // the head of the queue is in the server's hands
        std::deque<Pending> queue;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void serveNext(HCONV handle);
    void finishHead(HCONV handle);
    void endedByPartner(HCONV handle);
    void complete(HCONV handle, const Pending& pending, HDDEDATA data, WORD status);

    const Script script_;
    mutable std::mutex lock_;  // the counts and the record; the rest is the DDE thread's
    std::map<DWORD, PFNCALLBACK> instances_;
    std::map<HSZ, DWORD> strings_;
    std::map<HCONV, Conversation> conversations_;
    std::vector<Taken> taken_;
    std::map<DWORD, UINT> errors_;
    HWND window_ = nullptr;  // on the DDE thread: the server's answers arrive through it
    bool serverHangs_ = false;
    unsigned sent_ = 0;
    ULONG_PTR nextHandle_ = 0x1000;
};

}  // namespace orvo::test
