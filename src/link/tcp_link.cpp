#include "link/tcp_link.h"

#include "core/text.h"
#include "link/frames.h"

namespace orvo::link {
namespace {

// True when some tail of `text` shorter than it is also its head.
constexpr bool endsAsItStarts(std::string_view text) {
    for (std::size_t length = 1; length < text.size(); ++length) {
        if (text.substr(0, length) == text.substr(text.size() - length)) return true;
    }
    return false;
}

// Refusing commands that hold the prefix is enough only so: the end of one command and the
// prefix of the next frame can never make a prefix between them.
static_assert(!endsAsItStarts(COMMAND_PREFIX));

}  // namespace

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
    listener.onClose.connect([this] {
        platform_.process.logLine("Port " + std::to_string(port_) + " closed by the system.");
        setStatus(tcp_status::kClose);
    });
    listener.onError.connect([this](const std::string& description) {
        platform_.process.logLine("Port " + std::to_string(port_) + ": " + description);
        setStatus(tcp_status::kError);
    });
    data.onClose.connect([this, &statusLabel] {
        hostGone("it closed the connection");
        setStatus(tcp_status::kClose);
        statusLabel.setToolTip(kToolTipClosed);
    });
    data.onConnect.connect([this, &statusLabel] {
        setStatus(tcp_status::kConnect);
        statusLabel.setToolTip(kToolTipOk);
    });
    data.onError.connect([this, &statusLabel](const std::string& description) {
        platform_.process.logLine("The connection with the host " + host_ + ": " + description);
        setStatus(tcp_status::kError);
        statusLabel.setToolTip(description);
    });

    // The next listen check drops the connection and listens again on the port in the box.
    form_.B_IP_RESET.onClick.connect([this] { setStatus(tcp_status::kReset); });
    form_.INP_IP_PORT.onChange.connect([this] { setStatus(tcp_status::kReset); });

    statusLabel.onChange.connect([this] { showStatus(); });
    form_.TIM_IP.onTimer.connect([this] { listenCheck(); });
    form_.TIM_MSG.onTimer.connect([this] { bannerCheck(); });

    platform_.ddeSource.onExecute = [&data](const std::string& command) {
        return forwardCommand(data, command);
    };
}

// A local client's command goes to the host as one command frame. The client is told
// "processed" only once the frame waits whole for the host; busy while the host is not
// reading and the queue for it is full; not processed without a connection. A command
// holding the prefix would reach the host as two commands, one of them forged: refused.
platform::ExecuteAnswer TcpLink::forwardCommand(platform::SocketControl& data,
                                                const std::string& command) {
    using platform::ExecuteAnswer;
    if (command.find(COMMAND_PREFIX) != std::string::npos) return ExecuteAnswer::NotProcessed;
    switch (data.sendData(commandFrame(command))) {
        case platform::SendResult::Queued:
            return ExecuteAnswer::Queued;
        case platform::SendResult::Full:
            return ExecuteAnswer::Busy;
        case platform::SendResult::TooLarge:
        case platform::SendResult::NoConnection:
            break;
    }
    return ExecuteAnswer::NotProcessed;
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
    if (platform_.TCPIP.setLocalPort(port)) port_ = port;
    return true;
}

void TcpLink::listenCheck() {
    if (checking_) return;
    if (trimSpaces(form_.INP_IP_TCP.text()).empty()) return;
    if (status() == tcp_status::kConnect || status() == tcp_status::kListen) return;
    // A host that closed while held back may have left records in its socket.
    if (status() == tcp_status::kClose && heldBack()) return;
    checking_ = true;
    const std::string why = whyListenAgain(status());
    if (platform_.TCPIP.state() != platform::kSocketClosed) {
        platform_.process.logLine("Port " + std::to_string(port_) +
                                  " closed to listen again: " + why + ".");
    }
    platform_.TCPIP.close();
    if (platform_.TCPIPLISTEN.state() != platform::kSocketClosed) onTakeOver.emit();
    if (!host_.empty()) hostGone("dropped to listen again, " + why);
    platform_.TCPIPLISTEN.close();
    platform_.window.doEvents();
    const bool portValid = applyPort();
    form_.INP_IP_TCP.setText(listenAddress());
    platform_.window.doEvents();
    // Events run above may have set a word; the outcome of Listen decides.
    if (portValid && !rulesRefused_ && platform_.TCPIP.listen()) {
        setStatus(tcp_status::kListen);
        listenTrouble_.clear();
        platform_.process.logLine("Listening on port " + std::to_string(port_) +
                                  (ruledAddress_.empty() ? "" : " of " + ruledAddress_) + ".");
    } else {
        const std::string trouble = listenTrouble(portValid);
        platform_.TCPIP.close();
        setStatus(tcp_status::kError);
        // Said once, not at every check that meets it again; refused rules were said already.
        if (!rulesRefused_ && trouble != listenTrouble_) platform_.process.reportLine(trouble);
        listenTrouble_ = trouble;
    }
    checking_ = false;
}

std::string TcpLink::listenTrouble(bool portValid) const {
    if (!portValid) {
        return "The port box holds \"" + form_.INP_IP_PORT.text() + "\", which is no port (" +
               std::to_string(kFirstPort) + " to " + std::to_string(kLastPort) +
               "); nothing listens.";
    }
    std::string reason = platform_.TCPIP.listenError();
    if (reason.empty()) reason = "the system gave no reason";
    return "Port " + std::to_string(port_) + " cannot be opened: " + reason +
           ". It is tried again every 5 seconds.";
}

// The word that made the listen check start afresh.
std::string TcpLink::whyListenAgain(const std::string& word) {
    if (word == tcp_status::kReset) return "the link was reset (Reset button or port box)";
    if (word == tcp_status::kClose) return "a connection closed";
    if (word == tcp_status::kError) return "after a socket error";
    return "start-up";
}

void TcpLink::hostGone(const std::string& reason) {
    if (host_.empty()) return;
    platform_.process.logLine("Host " + host_ + " gone: " + reason + ".");
    host_.clear();
}

std::string TcpLink::listenAddress() const {
    return ruledAddress_.empty() ? platform_.TCPIP.localIP() : ruledAddress_;
}

// A newer request always takes the data socket over from the current connection.
void TcpLink::connectionRequest(platform::RequestId request) {
    auto& data = platform_.TCPIPLISTEN;
    if (data.state() != platform::kSocketClosed && heldBack()) {
        // The request is not taken, which closes it: the host held back keeps its place.
        if (!refusalTold_)
            platform_.process.reportLine("A newer connection to port " + std::to_string(port_) +
                                         " was refused: the host is held back until there is "
                                         "room for its records.");
        refusalTold_ = true;
        return;
    }
    refusalTold_ = false;
    if (data.state() != platform::kSocketClosed) {
        onTakeOver.emit();
        data.close();
        hostGone("a newer connection takes its place");
    }
    // A request that cannot be taken leaves no connection: the next listen check
    // starts listening afresh.
    if (!data.accept(request)) {
        platform_.process.logLine("A connection to port " + std::to_string(port_) +
                                  " could not be taken.");
        setStatus(tcp_status::kError);
        return;
    }
    host_ = data.remoteHostIP();
    if (host_.empty()) host_ = "(address unknown)";
    platform_.process.logLine("Host connected from " + host_ + ".");
    setStatus(tcp_status::kConnect);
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
