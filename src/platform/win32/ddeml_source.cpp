/*
 * A DDEML server whose one process-wide source registers application names under a single topic
 * and accepts a connect only when both the service and the topic match. Each execute's command
 * string goes to takeExecute, and its answer comes back as DDE acknowledgement flags. The instance
 * flags have DDEML fail advises, requests and pokes, so the callback handles only connects and
 * executes. Only the first source made answers; it unregisters its names and frees its handles
 * when destroyed.
 */
#include "platform/win32/ddeml_source.h"

#include "platform/win32/ddeml_client.h"

namespace orvo::platform::win32 {
namespace {

// The DDEML callback names no instance: the one source of the process answers.
DdemlSource* theSource = nullptr;

constexpr DWORD kServerFlags = APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_REQUESTS |
                               CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;

}  // namespace

DdemlSource::DdemlSource() {
    if (DdeInitializeA(&instance_, &DdemlSource::callback, kServerFlags, 0) != DMLERR_NO_ERROR)
        instance_ = 0;
    // Only the first source made takes the slot: a later one still has its own instance, but serve
    // returns false for it.
    if (theSource == nullptr) theSource = this;
}

DdemlSource::~DdemlSource() {
    unregister();
    if (instance_ != 0) DdeUninitialize(instance_);
    // Cleared only by its owner, so destroying a second source leaves the first answering.
    if (theSource == this) theSource = nullptr;
}

// Each name is unregistered before its handle is freed; the topic goes too, so servesTopic fails
// afterwards.
void DdemlSource::unregister() {
    for (HSZ service : services_) {
        DdeNameService(instance_, service, nullptr, DNS_UNREGISTER);
        DdeFreeStringHandle(instance_, service);
    }
    services_.clear();
    if (topic_ != nullptr) {
        DdeFreeStringHandle(instance_, topic_);
        topic_ = nullptr;
    }
}

// Names add up while the topic is replaced: serve("A","x") then serve("B","y") serves A and B
// under y only. The topic is already replaced when a later step returns false.
bool DdemlSource::serve(std::string_view application, std::string_view topic) {
    if (instance_ == 0 || theSource != this) return false;
    const HSZ newTopic = DdeCreateStringHandleA(instance_, std::string(topic).c_str(), CP_WINANSI);
    if (newTopic == nullptr) return false;
    if (topic_ != nullptr) DdeFreeStringHandle(instance_, topic_);
    topic_ = newTopic;
    const HSZ service =
        DdeCreateStringHandleA(instance_, std::string(application).c_str(), CP_WINANSI);
    if (service == nullptr) return false;
    if (DdeNameService(instance_, service, nullptr, DNS_REGISTER) == nullptr) {
        DdeFreeStringHandle(instance_, service);
        return false;
    }
    services_.push_back(service);
    return true;
}

bool DdemlSource::servesApplication(HSZ service) const {
    for (HSZ served : services_) {
        if (DdeCmpStringHandles(service, served) == 0) return true;
    }
    return false;
}

// DDE names compare without regard to case, as DdeCmpStringHandles does.
bool DdemlSource::servesTopic(HSZ topic) const {
    return topic_ != nullptr && DdeCmpStringHandles(topic, topic_) == 0;
}

HDDEDATA DdemlSource::execute(HSZ topic, HDDEDATA data) {
    if (!servesTopic(topic)) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
    // With a null buffer DdeGetData gives the byte count. For example, "[Open]" and its NUL give a
    // size of 7, trimmed to 6 characters.
    const DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::string command(size, '\0');
    if (size > 0) DdeGetData(data, reinterpret_cast<LPBYTE>(command.data()), size, 0);
    // The command string ends at its NUL.
    command.resize(command.find('\0') == std::string::npos ? command.size() : command.find('\0'));
    switch (takeExecute(command)) {
        case ExecuteAnswer::Queued:
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        case ExecuteAnswer::Busy:
            return reinterpret_cast<HDDEDATA>(DDE_FBUSY);
        case ExecuteAnswer::NotProcessed:
            break;
    }
    return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
}

HDDEDATA CALLBACK DdemlSource::callback(UINT type, UINT, HCONV, HSZ topic, HSZ service,
                                        HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    DdemlSource* self = theSource;
    if (self == nullptr) return nullptr;
    switch (type) {
        case XTYP_CONNECT:
            // A nonzero return accepts the connect; zero refuses it.
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(
                self->servesTopic(topic) && self->servesApplication(service)));
        case XTYP_EXECUTE:
            return self->execute(topic, data);
        default:
            return nullptr;
    }
}

}  // namespace orvo::platform::win32
