#pragma once
// The client end of a DDE conversation on DDEML (ANSI): the link set-up is one DdeConnect,
// a poke or an execute is one synchronous transaction that waits a bounded time. Each
// call's completion runs before the call returns, so completions keep the calls' order.
// DDEML's errors tell the outcome: DMLERR_NOTPROCESSED (or a negative acknowledgement) is
// Refused; DMLERR_BUSY (or the busy flag) is Busy; the acknowledgement time-outs are
// NoAnswer; no conversation, or one whose server has gone, is Unreachable.

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <chrono>

#include "platform/dde.h"

namespace orvo::platform::win32 {

class DdemlClient final : public DdeClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    DdemlClient();
    ~DdemlClient() override;
    DdemlClient(const DdemlClient&) = delete;
    DdemlClient& operator=(const DdemlClient&) = delete;

    // How long one transaction waits for the server's answer.
    void setTimeout(std::chrono::milliseconds timeout) {
        timeoutMs_ = static_cast<DWORD>(timeout.count());
    }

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
    DdeOutcome transaction(std::string_view bytes, HSZ item, UINT type, UINT format);
    DdeOutcome failure() const;

    DWORD instance_ = 0;
    HCONV conversation_ = nullptr;
    DWORD timeoutMs_ = static_cast<DWORD>(kDefaultTimeout.count());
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
