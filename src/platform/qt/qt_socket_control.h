#pragma once
// The socket control on Qt's network classes, on the Qt event loop's thread. Listening
// is a QTcpServer on all local addresses; a connection request is the pending socket
// descriptor, which Accept on another control adopts as its QTcpSocket.

#include <QObject>
#include <QtGlobal>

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
    bool listen() override;
    bool close() override;
    // Winsock numbers: 0 closed, 2 listening, 5 resolving, 6 connecting, 7 connected,
    // 8 the peer closed and Close is still due.
    int state() const override;
    bool accept(RequestId request) override;
    std::optional<std::string> getData() override;
    bool sendData(std::string_view bytes) override;

  private:
    class Server;
    void connectionRequest(qintptr descriptor);
    void retire(QTcpSocket* socket);

    quint16 port_ = 0;
    QTcpServer* server_ = nullptr;  // while listening
    QTcpSocket* socket_ = nullptr;  // while carrying a connection
};

}  // namespace orvo::platform::qt
