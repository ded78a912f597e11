#pragma once
// The client end of a DDE conversation on DDEML (ANSI), for tools and tests on one thread:
// the link set-up is one DdeConnect, a poke or an execute is one synchronous transaction
// that waits a bounded time: the macro limit for an execute, the call limit for a poke. Each call's
// completion runs before the call returns, so completions keep the calls' order. The program itself
// uses DdeThreadClient, which keeps DDEML off the window thread.

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <chrono>
#include <string>

#include "platform/dde.h"

namespace orvo::platform::win32 {

// What DDEML's answers mean. Only the server's own refusal is final: DMLERR_NOTPROCESSED,
// or an acknowledgement without DDE_FACK nor DDE_FBUSY, is Refused. DMLERR_BUSY (or the
// busy flag) is Busy; the acknowledgement time-outs are NoAnswer; every other error (no
// conversation, a server gone, a conversation ended while the call was out, an error of
// DDEML itself) is Unreachable, so the call may be made again later.
DdeOutcome outcomeOfError(UINT error);
DdeOutcome outcomeOfAcknowledgement(WORD status);
// A synchronous transaction's outcome from what DdeClientTransaction returned, its result
// word and DdeGetLastError.
DdeOutcome outcomeOfTransaction(HDDEDATA answer, DWORD result, UINT error);

// CF_TEXT as DDEML carries it: the bytes and a closing NUL, which the size counts.
std::string ddeText(std::string_view bytes);

class DdemlClient final : public DdeClient {
  public:
    DdemlClient();
    ~DdemlClient() override;
    DdemlClient(const DdemlClient&) = delete;
    DdemlClient& operator=(const DdemlClient&) = delete;

    void setTimeLimits(DdeTimeLimits limits) override { limits_ = limits; }
    void initiate(std::string_view application, std::string_view topic, Completion done) override {
        done(initiateNow(application, topic));
    }
    void terminate() override;
    void poke(std::string_view item, std::string_view data, Completion done) override {
        done(pokeNow(item, data));
    }
    void execute(std::string_view command, Completion done) override { done(executeNow(command)); }

    DdeOutcome initiateNow(std::string_view application, std::string_view topic);
    // CF_TEXT: the data and a closing NUL, which the size counts.
    DdeOutcome pokeNow(std::string_view item, std::string_view data);
    DdeOutcome executeNow(std::string_view command);

  private:
    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    DdeOutcome transaction(std::string_view bytes, HSZ item, UINT type, UINT format,
                           std::chrono::milliseconds limit);

    DWORD instance_ = 0;
    HCONV conversation_ = nullptr;
    DdeTimeLimits limits_;
};

// A DDEML string handle of one instance, freed when it goes out of scope.
class DdeString {
  public:
    DdeString(DWORD instance, std::string_view text);
    ~DdeString();
    DdeString(const DdeString&) = delete;
    DdeString& operator=(const DdeString&) = delete;
    HSZ get() const { return handle_; }

  private:
    DWORD instance_;
    HSZ handle_;
};

}  // namespace orvo::platform::win32
