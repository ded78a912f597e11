#pragma once
// The window as a DDE source on DDEML (ANSI): it registers its application name, accepts
// conversations on its one topic and hands each command to onExecute, whose answer goes
// back to the client. Requests, pokes and advise loops are refused. One source per process.

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <string>

#include "platform/dde.h"

namespace orvo::platform::win32 {

class DdemlSource final : public DdeSource {
  public:
    DdemlSource();
    ~DdemlSource() override;
    DdemlSource(const DdemlSource&) = delete;
    DdemlSource& operator=(const DdemlSource&) = delete;

    bool serve(std::string_view application, std::string_view topic) override;

  private:
    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    bool servesTopic(HSZ topic) const;
    HDDEDATA execute(HSZ topic, HDDEDATA data);
    void unregister();

    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
};

}  // namespace orvo::platform::win32
