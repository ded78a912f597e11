#pragma once
// The client end of a DDE conversation on DDEML (ANSI): the link set-up is one DdeConnect,
// a poke or an execute is one synchronous transaction that waits a bounded time.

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

    bool initiate(std::string_view application, std::string_view topic) override;
    void terminate() override;
    // CF_TEXT: the data and a closing NUL, which the size counts.
    bool poke(std::string_view item, std::string_view data) override;
    bool execute(std::string_view command) override;

  private:
    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    bool transaction(std::string_view bytes, HSZ item, UINT type, UINT format);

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
