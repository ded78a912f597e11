#pragma once
// The socket control on Winsock. WSAAsyncSelect posts the socket events to a message-only
// window of the control, so they are handled on the window thread like every other event.
// A connection request is a socket that the listening control has already accepted; the
// control that takes it with Accept moves its events to its own window. Listening is on
// every IPv4 address, or on the one address the listen rules name; a connection from a
// peer the rules do not allow is closed before any request.

#include <winsock2.h>

#include <string>
#include <vector>

#include "platform/send_queue.h"
#include "platform/socket_control.h"

namespace orvo::platform::win32 {

class Win32SocketControl final : public SocketControl {
  public:
    // Winsock 2.2 is started for the life of the control.
    Win32SocketControl();
    ~Win32SocketControl() override;
    Win32SocketControl(const Win32SocketControl&) = delete;
    Win32SocketControl& operator=(const Win32SocketControl&) = delete;

    bool setLocalPort(std::int64_t port) override;
    // The machine's first IPv4 address outside loopback, else 127.0.0.1.
    std::string localIP() const override;
    bool setListenRules(const ListenRules& rules) override;
    bool listen() override;
    bool close() override;
    // Winsock control numbers: 0 closed, 2 listening, 7 connected, 8 the peer closed and
    // Close is still due.
    int state() const override;
    bool accept(RequestId request) override;
    std::optional<std::string> getData() override;
    SendResult sendData(std::string_view bytes) override;
    std::string remoteHostIP() const override;
    std::string listenError() const override { return listenError_; }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void socketEvent(SOCKET socket, int event, int error);
    void connectionRequest();
    bool allowed(const sockaddr_storage& peer) const;
    void flushOutput();

    bool winsockStarted_ = false;
    HWND window_ = nullptr;
    unsigned short port_ = 0;
    sockaddr_storage listenAddress_{};       // AF_UNSPEC: every IPv4 address
    std::vector<std::string> allowedPeers_;  // host bytes (hostBytes); empty: any peer
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET connection_ = INVALID_SOCKET;
    bool peerClosed_ = false;
    SendQueue output_;  // accepted by sendData, not yet taken by Winsock; bounded
    std::string peer_;  // of the connection carried
    std::string listenError_;
};

// The text of a Winsock error number.
std::string winsockErrorText(int error);

}  // namespace orvo::platform::win32
