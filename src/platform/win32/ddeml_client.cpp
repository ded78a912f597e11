#include "platform/win32/ddeml_client.h"

#include <string>

namespace orvo::platform::win32 {

DdeString::DdeString(DWORD instance, std::string_view text)
    : instance_(instance),
      handle_(DdeCreateStringHandleA(instance, std::string(text).c_str(), CP_WINANSI)) {}

DdeString::~DdeString() {
    if (handle_ != nullptr) DdeFreeStringHandle(instance_, handle_);
}

DdemlClient::DdemlClient() {
    if (DdeInitializeA(&instance_, &DdemlClient::callback,
                       APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR) {
        instance_ = 0;
    }
}

DdemlClient::~DdemlClient() {
    terminate();
    if (instance_ != 0) DdeUninitialize(instance_);
}

HDDEDATA CALLBACK DdemlClient::callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR,
                                        ULONG_PTR) {
    return nullptr;  // a client only: no advise loops, nothing to answer
}

bool DdemlClient::initiate(std::string_view application, std::string_view topic) {
    terminate();
    if (instance_ == 0) return false;
    const DdeString service(instance_, application);
    const DdeString topicName(instance_, topic);
    conversation_ = DdeConnect(instance_, service.get(), topicName.get(), nullptr);
    return conversation_ != nullptr;
}

void DdemlClient::terminate() {
    if (conversation_ == nullptr) return;
    DdeDisconnect(conversation_);
    conversation_ = nullptr;
}

bool DdemlClient::poke(std::string_view item, std::string_view data) {
    if (conversation_ == nullptr) return false;
    const DdeString itemName(instance_, item);
    return transaction(data, itemName.get(), XTYP_POKE, CF_TEXT);
}

bool DdemlClient::execute(std::string_view command) {
    if (conversation_ == nullptr) return false;
    return transaction(command, nullptr, XTYP_EXECUTE, CF_TEXT);
}

// Succeeds only when the server acknowledged: some DDEML implementations return a data
// handle for a refused transaction and tell the refusal in the result word alone.
bool DdemlClient::transaction(std::string_view bytes, HSZ item, UINT type, UINT format) {
    std::string buffer(bytes);
    buffer.push_back('\0');
    DWORD result = 0;
    const HDDEDATA answer = DdeClientTransaction(reinterpret_cast<LPBYTE>(buffer.data()),
                                                 static_cast<DWORD>(buffer.size()), conversation_,
                                                 item, format, type, timeoutMs_, &result);
    return answer != nullptr && (LOWORD(result) & DDE_FACK) != 0;
}

}  // namespace orvo::platform::win32
