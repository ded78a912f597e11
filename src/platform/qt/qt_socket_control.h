#pragma once
// The socket control on Qt's network classes, on the Qt event loop's thread. Listening
// is a QTcpServer on all local addresses, or on the one the listen rules name; a
// connection request is the pending socket descriptor, which Accept on another control
// adopts as its QTcpSocket. A connection from a peer the rules do not allow is closed
// before any request.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QtGlobal>

#include "platform/send_queue.h"
#include "platform/socket_control.h"

class QTcpServer;
class QTcpSocket;

namespace orvo::platform::qt {

class QtSocketControl : public QObject, public SocketControl {
  public:
    QtSocketControl();
    ~QtSocketControl() override;

    bool setLocalPort(std::int64_t port) override;
    // The machine's first IPv4 address outside loopback, else 127.0.0.1.
    std::string localIP() const override;
    bool setListenRules(const ListenRules& rules) override;
    bool listen() override;
    bool close() override;
    // Winsock numbers: 0 closed, 2 listening, 5 resolving, 6 connecting, 7 connected,
    // 8 the peer closed and Close is still due.
    int state() const override;
    bool accept(RequestId request) override;
    std::optional<std::string> getData() override;
    std::optional<std::string> getRest() override;
    // Queued and handed to the network as it takes them; a peer that does not read gets
    // at most kSendQueueLimit bytes kept for it, the oldest sends dropped first.
    SendResult sendData(std::string_view bytes) override;
    // IPv4 peers as a.b.c.d, also on a socket that takes IPv6.
    std::string remoteHostIP() const override;
    std::string listenError() const override { return listenError_; }

    // Bytes kept for the peer, in this control and in Qt's buffer of the socket.
    std::size_t queuedBytes() const;

  private:
    class Server;
    void connectionRequest(qintptr descriptor);
    bool allowed(const QHostAddress& peer) const;
    void retire(QTcpSocket* socket);
    void flushOutput();

    quint16 port_ = 0;
    QHostAddress listenAddress_{QHostAddress::Any};
    QList<QHostAddress> allowedPeers_;  // empty: any peer
    QTcpServer* server_ = nullptr;      // while listening
    QTcpSocket* socket_ = nullptr;      // while carrying a connection
    SendQueue output_;                  // accepted by sendData, not yet given to Qt
    std::string peer_;                  // of the connection carried
    std::string listenError_;
};

}  // namespace orvo::platform::qt
