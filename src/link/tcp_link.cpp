#include "link/tcp_link.h"

#include "core/text.h"
#include "link/frames.h"

namespace orvo::link {

TcpLink::TcpLink(F_MAIN& form, platform::Platform platform) : form_(form), platform_(platform) {
    auto& listener = platform_.TCPIP;
    auto& data = platform_.TCPIPLISTEN;
    auto& statusLabel = form_.AFF_TCP_STATUS;

    listener.onConnectionRequest.connect([this](platform::RequestId id) { connectionRequest(id); });
    // A refused peer never reaches the connection; the user may want to know it tried.
    listener.onPeerRefused.connect([this](const std::string& peer) {
        platform_.process.reportLine("Refused a connection from " + peer +
                                     ": not one of allowed_peers in access.cfg.");
    });
    listener.onClose.connect([this] { setStatus(tcp_status::kClose); });
    listener.onError.connect([this](const std::string&) { setStatus(tcp_status::kError); });
    data.onClose.connect([this, &statusLabel] {
        setStatus(tcp_status::kClose);
        statusLabel.setToolTip(kToolTipClosed);
    });
    data.onConnect.connect([this, &statusLabel] {
        setStatus(tcp_status::kConnect);
        statusLabel.setToolTip(kToolTipOk);
    });
    data.onError.connect([this, &statusLabel](const std::string& description) {
        setStatus(tcp_status::kError);
        statusLabel.setToolTip(description);
    });

    // The next listen check drops the connection and listens again on the port in the box.
    form_.B_IP_RESET.onClick.connect([this] { setStatus(tcp_status::kReset); });
    form_.INP_IP_PORT.onChange.connect([this] { setStatus(tcp_status::kReset); });

    statusLabel.onChange.connect([this] { showStatus(); });
    form_.TIM_IP.onTimer.connect([this] { listenCheck(); });
    form_.TIM_MSG.onTimer.connect([this] { bannerCheck(); });

    // A local client's command goes to the host as one command frame; without a
    // connection it is lost, and the client is told it was not processed.
    platform_.ddeSource.onExecute = [&data](const std::string& command) {
        return data.sendData(commandFrame(command));
    };
}

void TcpLink::setListenRules(const platform::ListenRules& rules) {
    rulesRefused_ = !platform_.TCPIP.setListenRules(rules);
    ruledAddress_ = rulesRefused_ ? std::string() : rules.address;
    if (rulesRefused_) {
        platform_.process.reportLine(
            "access.cfg: listen_address or allowed_peers holds a value that is no IP address; "
            "the port does not listen.");
    }
}

void TcpLink::setPortAndAddress() {
    applyPort();
    form_.INP_IP_TCP.setText(listenAddress());
    form_.INP_IP_TCP.setEnabled(false);
}

void TcpLink::setStartStatus() {
    setStatus(tcp_status::kStart);
}

// A port the socket refuses leaves the previous one in force. A value that is no port
// at all (0, which would pick a random one, negative, above 65535, no number) is refused
// here, so the plug-in never listens where the box does not say.
bool TcpLink::applyPort() {
    const std::int64_t port = wholeValueOf(form_.INP_IP_PORT.text());
    if (port < kFirstPort || port > kLastPort) return false;
    platform_.TCPIP.setLocalPort(port);
    return true;
}

void TcpLink::listenCheck() {
    if (checking_) return;
    if (trimSpaces(form_.INP_IP_TCP.text()).empty()) return;
    if (status() == tcp_status::kConnect || status() == tcp_status::kListen) return;
    checking_ = true;
    platform_.TCPIP.close();
    platform_.TCPIPLISTEN.close();
    platform_.window.doEvents();
    const bool portValid = applyPort();
    form_.INP_IP_TCP.setText(listenAddress());
    platform_.window.doEvents();
    // Events run above may have set a word; the outcome of Listen decides.
    if (portValid && !rulesRefused_ && platform_.TCPIP.listen()) {
        setStatus(tcp_status::kListen);
    } else {
        platform_.TCPIP.close();
        setStatus(tcp_status::kError);
    }
    checking_ = false;
}

std::string TcpLink::listenAddress() const {
    return ruledAddress_.empty() ? platform_.TCPIP.localIP() : ruledAddress_;
}

// A newer request always takes the data socket over from the current connection.
void TcpLink::connectionRequest(platform::RequestId request) {
    auto& data = platform_.TCPIPLISTEN;
    if (data.state() != platform::kSocketClosed) {
        onTakeOver.emit();
        data.close();
    }
    // A request that cannot be taken leaves no connection: the next listen check
    // starts listening afresh.
    setStatus(data.accept(request) ? tcp_status::kConnect : tcp_status::kError);
}

void TcpLink::showStatus() {
    const std::string word = status();
    if (word == tcp_status::kConnect) {
        form_.AFF_TCP_STATUS.setBackColour(colours::green);
        form_.FR_ERROR.setVisible(false);
    } else if (word == tcp_status::kStart) {
        form_.AFF_TCP_STATUS.setBackColour(colours::buttonFace);
    } else {
        form_.AFF_TCP_STATUS.setBackColour(colours::red);
    }
}

// The not-connected tick count lives in TIM_MSG's tag and is never reset, so after the
// first ten ticks the banner comes back at the first tick without a connection.
void TcpLink::bannerCheck() {
    if (status() == tcp_status::kConnect) return;
    const std::int64_t ticks = wholeValueOf(form_.TIM_MSG.tag());
    if (ticks >= kBannerTicks) {
        form_.FR_ERROR.setVisible(true);
    } else {
        form_.TIM_MSG.setTag(std::to_string(ticks + 1));
    }
}

}  // namespace orvo::link
