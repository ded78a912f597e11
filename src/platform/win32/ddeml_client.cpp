#include "platform/win32/ddeml_client.h"

#include <string>

namespace orvo::platform::win32 {

DdeOutcome outcomeOfError(UINT error) {
    switch (error) {
        case DMLERR_NOTPROCESSED:
            return DdeOutcome::Refused;
        case DMLERR_BUSY:
            return DdeOutcome::Busy;
        case DMLERR_POKEACKTIMEOUT:
        case DMLERR_EXECACKTIMEOUT:
        case DMLERR_DATAACKTIMEOUT:
            return DdeOutcome::NoAnswer;
        default:
            // DMLERR_NO_CONV_ESTABLISHED, DMLERR_INVALIDPARAMETER for a conversation ended by
            // the server, DMLERR_POSTMSG_FAILED for one whose server window has gone, ...
            return DdeOutcome::Unreachable;
    }
}

DdeOutcome outcomeOfAcknowledgement(WORD status) {
    if ((status & DDE_FACK) != 0) return DdeOutcome::Accepted;
    return (status & DDE_FBUSY) != 0 ? DdeOutcome::Busy : DdeOutcome::Refused;
}

// Accepted only when the server acknowledged: some DDEML implementations return a data
// handle for a refused transaction and tell the refusal in the result word alone. A failed
// transaction may carry the busy flag there too, where its error alone would read "not
// processed".
DdeOutcome outcomeOfTransaction(HDDEDATA answer, DWORD result, UINT error) {
    if (answer != nullptr) return outcomeOfAcknowledgement(LOWORD(result));
    return (LOWORD(result) & DDE_FBUSY) != 0 ? DdeOutcome::Busy : outcomeOfError(error);
}

std::string ddeText(std::string_view bytes) {
    std::string text(bytes);
    text.push_back('\0');
    return text;
}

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

DdeOutcome DdemlClient::initiateNow(std::string_view application, std::string_view topic) {
    terminate();
    if (instance_ == 0) return DdeOutcome::Unreachable;
    const DdeString service(instance_, application);
    const DdeString topicName(instance_, topic);
    conversation_ = DdeConnect(instance_, service.get(), topicName.get(), nullptr);
    if (conversation_ != nullptr) return DdeOutcome::Accepted;
    return DdeGetLastError(instance_) == DMLERR_BUSY ? DdeOutcome::Busy : DdeOutcome::Unreachable;
}

void DdemlClient::terminate() {
    if (conversation_ == nullptr) return;
    DdeDisconnect(conversation_);
    conversation_ = nullptr;
}

DdeOutcome DdemlClient::pokeNow(std::string_view item, std::string_view data) {
    if (conversation_ == nullptr) return DdeOutcome::Unreachable;
    const DdeString itemName(instance_, item);
    return transaction(data, itemName.get(), XTYP_POKE, CF_TEXT, limits_.call);
}

DdeOutcome DdemlClient::executeNow(std::string_view command) {
    if (conversation_ == nullptr) return DdeOutcome::Unreachable;
    return transaction(command, nullptr, XTYP_EXECUTE, 0, limits_.macro);  // no format
}

DdeOutcome DdemlClient::transaction(std::string_view bytes, HSZ item, UINT type, UINT format,
                                    std::chrono::milliseconds limit) {
    std::string buffer = ddeText(bytes);
    DWORD result = 0;
    const HDDEDATA answer = DdeClientTransaction(
        reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size()), conversation_,
        item, format, type, static_cast<DWORD>(limit.count()), &result);
    return outcomeOfTransaction(answer, result, DdeGetLastError(instance_));
}

}  // namespace orvo::platform::win32
