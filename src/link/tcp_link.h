#pragma once
// The TCP side of the host link: listening on the port of INP_IP_PORT, taking the host's
// connection (a newer one replaces the older), the status word TCP_STATUS in
// AFF_TCP_STATUS with its colours and tooltip, the listen check that restores listening
// after any failure, the error banner FR_ERROR, and the forwarding of local DDE commands.

#include <cstdint>
#include <functional>
#include <string>

#include "core/f_main.h"
#include "core/signal.h"
#include "platform/platform.h"

namespace orvo::link {

// The words of TCP_STATUS.
namespace tcp_status {
inline constexpr const char* kStart = "-----";
inline constexpr const char* kListen = "LISTEN";
inline constexpr const char* kConnect = "CONNECT";
inline constexpr const char* kClose = "CLOSE";
inline constexpr const char* kError = "ERROR";
inline constexpr const char* kReset = "RESET";
}  // namespace tcp_status

// Tooltips of AFF_TCP_STATUS.
inline constexpr const char* kToolTipClosed = "TCP CONNECTION CLOSED";
inline constexpr const char* kToolTipOk = "TCP CONNECTION OK";

// The ports the port box may name.
inline constexpr std::int64_t kFirstPort = 1;
inline constexpr std::int64_t kLastPort = 65535;

// Ticks of TIM_MSG without a connection before the banner shows.
inline constexpr int kBannerTicks = 10;

class TcpLink {
  public:
    // Subscribes to the sockets' events, TIM_IP, TIM_MSG, B_IP_RESET, INP_IP_PORT,
    // AFF_TCP_STATUS and the window's DDE execute.
    TcpLink(F_MAIN& form, platform::Platform platform);
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Where to listen and whom to take, from the instance's access settings; before
    // place 11. Rules the socket refuses leave nothing listening ("ERROR"), with a line on
    // standard error, rather than listening wider than asked.
    void setListenRules(const platform::ListenRules& rules);

    // Start-up, places 11 to 13, in this order, once the window is shown.
    // 11: the listening port from the port box, the address box from the listen address
    // when one is set, else from LocalIP.
    void setPortAndAddress();
    // 12: TCP_STATUS "-----".
    void setStartStatus();
    // 13, and every tick of TIM_IP: unless connected or listening, drops both sockets and
    // listens again on the port in the box. A box that names no port (kFirstPort to
    // kLastPort) gives "ERROR" with nothing listening; the box keeps its text. A port that
    // cannot be opened is said on standard error with its reason, once until it changes.
    void listenCheck();

    // Raised when a newer connection is about to take the data socket over, or the listen
    // check is about to drop it, while the older one can still be read.
    Signal<> onTakeOver;
    // Whether the host is held back (its bytes left in the socket). Meanwhile no newer
    // connection takes the place of the one held, and a closed one is kept until it is read.
    void setHeldBack(std::function<bool()> heldBack) { heldBack_ = std::move(heldBack); }

  private:
    static platform::ExecuteAnswer forwardCommand(platform::SocketControl& data,
                                                  const std::string& command);
    std::string status() const { return form_.AFF_TCP_STATUS.caption(); }
    void setStatus(const char* word) { form_.AFF_TCP_STATUS.setCaption(word); }
    bool applyPort();
    std::string listenTrouble(bool portValid) const;
    static std::string whyListenAgain(const std::string& word);
    // Logs the end of the host's connection, once per connection.
    void hostGone(const std::string& reason);
    std::string listenAddress() const;
    void connectionRequest(platform::RequestId request);
    void showStatus();
    void bannerCheck();

    F_MAIN& form_;
    platform::Platform platform_;
    bool heldBack() const { return heldBack_ && heldBack_(); }

    std::function<bool()> heldBack_;
    bool refusalTold_ = false;  // a newer connection was refused while the host is held back
    bool checking_ = false;     // the listen check lets window events run
    std::string ruledAddress_;  // the listen address of the rules, empty for every address
    bool rulesRefused_ = false;
    std::int64_t port_ = 0;      // the port the listener was last given
    std::string host_;           // the address of the host's connection; empty without one
    std::string listenTrouble_;  // why the last listen failed, as said; empty after a success
};

}  // namespace orvo::link
