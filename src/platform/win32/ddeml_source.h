#pragma once
// The window as a DDE source on DDEML (ANSI): it registers its application names, accepts
// conversations on its one topic under each of them and hands each command to onExecute,
// whose answer goes back to the client. Requests, pokes and advise loops are refused. One
// source per process.

// windows.h comes first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <string>
#include <vector>

#include "platform/dde.h"

namespace orvo::platform::win32 {

class DdemlSource final : public DdeSource {
  public:
    DdemlSource();
    ~DdemlSource() override;
    DdemlSource(const DdemlSource&) = delete;
    DdemlSource& operator=(const DdemlSource&) = delete;

    bool serve(std::string_view application, std::string_view topic) override;
    // Not offered on Windows: a copy that ends beside a running one asks nothing of it.
    bool askToShowWindow(std::string_view) override { return false; }

  private:
    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    bool servesTopic(HSZ topic) const;
    bool servesApplication(HSZ service) const;
    HDDEDATA execute(HSZ topic, HDDEDATA data);
    void unregister();

    DWORD instance_ = 0;
    std::vector<HSZ> services_;  // registered with the name service
    HSZ topic_ = nullptr;
};

}  // namespace orvo::platform::win32
