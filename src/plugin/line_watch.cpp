#include "plugin/line_watch.h"

#include <utility>

#include "excel/dde_status.h"
#include "link/tcp_link.h"

namespace orvo {

LineWatch::LineWatch(F_MAIN& form, const platform::Platform& platform, Delivery delivery)
    : form_(form), platform_(platform), delivery_(std::move(delivery)) {
    form_.AFF_TCP_STATUS.onChange.connect([this] { hostChanged(); });
    // A newer connection keeps the status word: its address is read after the link took it.
    platform_.TCPIP.onConnectionRequest.connect([this](platform::RequestId) { hostChanged(); });
    form_.AFF_DDE_STATUS.onChange.connect([this] { sheetChanged(); });
    form_.AFF_DDE_WAITING.onChange.connect([this] { waitingChanged(); });
}

void LineWatch::recordTaken() {
    status_.recordReceived(form_.INP_CUR_ROW.text(), platform_.process.localTime());
    onChange.emit();
}

void LineWatch::hostChanged() {
    const std::string& word = form_.AFF_TCP_STATUS.caption();
    if (word == link::tcp_status::kConnect) {
        const std::string address = platform_.TCPIPLISTEN.remoteHostIP();
        status_.hostConnected(address.empty() ? "(address unknown)" : address);
    } else {
        status_.hostGone();
    }
    status_.setError(shell::LineError::Port,
                     word == link::tcp_status::kError ? portTrouble() : std::string());
    onChange.emit();
}

// ERROR with nothing listening is a port that cannot be opened; with the port open, the
// host's connection failed, and the listen check takes the next one.
std::string LineWatch::portTrouble() const {
    if (platform_.TCPIP.state() != platform::kSocketClosed) return "Host connection failed";
    const std::string reason = platform_.TCPIP.listenError();
    return "Port " + form_.INP_IP_PORT.text() + " not open" + (reason.empty() ? "" : ": " + reason);
}

// The words that say the sheet can take records; every other word stands in their way.
void LineWatch::sheetChanged() {
    const std::string& word = form_.AFF_DDE_STATUS.caption();
    const bool fine = word == excel::status::kConnect || word == excel::status::kUnset ||
                      word == excel::status::kEdited || form_.SW_NO_DATA.value() == 1;
    status_.setError(shell::LineError::Sheet, fine ? std::string() : word);
    onChange.emit();
}

void LineWatch::waitingChanged() {
    status_.setWaiting(delivery_.waiting());
    const std::string fault = delivery_.journalFault();
    status_.setError(shell::LineError::Journal,
                     fault.empty() ? std::string() : "Records not saved: " + fault);
    onChange.emit();
}

}  // namespace orvo
