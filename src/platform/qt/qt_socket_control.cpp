#include "platform/qt/qt_socket_control.h"

#include <sys/socket.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <set>

#include "platform/time_log.h"

namespace orvo::platform::qt {
namespace {

constexpr int kListening = 2;
constexpr int kResolving = 5;
constexpr int kConnecting = 6;
constexpr int kConnected = 7;
constexpr int kPeerClosed = 8;

// Most bytes Qt reads ahead of the program, and so the most one read hands on; beyond it
// TCP holds the peer back, so a program busy elsewhere, or holding the host back while
// the sheet catches up, does not buffer without end.
constexpr qint64 kReadAheadBytes = 1024 * 1024;
// Most bytes given to Qt's buffer of the socket at a time; the rest waits in the
// control's bounded queue.
constexpr qint64 kWriteAheadBytes = 64 * 1024;
// How long a dropped connection may take to send what is still queued.
constexpr int kLingerMs = 5000;

// Requests raised and not yet accepted, by descriptor. Accept takes only these, so a
// control never adopts a descriptor that is not a waiting connection.
std::set<qintptr>& pendingRequests() {
    static std::set<qintptr> requests;
    return requests;
}

void refuse(qintptr descriptor) {
    QTcpSocket socket;
    if (socket.setSocketDescriptor(descriptor)) socket.abort();
}

std::string latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

std::optional<QHostAddress> numericAddress(const std::string& text) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(text))) return std::nullopt;
    return address;
}

// The address at the other end of a connection; an IPv4 peer on a socket that also takes
// IPv6 shows as ::ffff:a.b.c.d, which compares with a.b.c.d.
QHostAddress peerOf(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) !=
        0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

}  // namespace

// Hands each incoming connection to the control as a request instead of queueing it.
class QtSocketControl::Server : public QTcpServer {
  public:
    explicit Server(QtSocketControl& owner) : QTcpServer(&owner), owner_(owner) {}

  protected:
    void incomingConnection(qintptr descriptor) override { owner_.connectionRequest(descriptor); }

  private:
    QtSocketControl& owner_;
};

QtSocketControl::QtSocketControl() = default;

QtSocketControl::~QtSocketControl() {
    close();
}

bool QtSocketControl::setLocalPort(std::int64_t port) {
    if (port < 0 || port > 65535 || state() != kSocketClosed) return false;
    port_ = static_cast<quint16>(port);
    return true;
}

std::string QtSocketControl::localIP() const {
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            return latin1(address.toString());
        }
    }
    return "127.0.0.1";
}

bool QtSocketControl::setListenRules(const ListenRules& rules) {
    QHostAddress address(QHostAddress::Any);
    if (!rules.address.empty()) {
        const auto given = numericAddress(rules.address);
        if (!given) return false;
        address = *given;
    }
    QList<QHostAddress> peers;
    for (const std::string& text : rules.allowedPeers) {
        const auto peer = numericAddress(text);
        if (!peer) return false;
        peers.append(*peer);
    }
    listenAddress_ = address;
    allowedPeers_ = peers;
    return true;
}

bool QtSocketControl::listen() {
    if (state() != kSocketClosed) {
        listenError_ = "the control is not closed";
        return false;
    }
    auto* server = new Server(*this);
    if (!server->listen(listenAddress_, port_)) {
        listenError_ = latin1(server->errorString());
        delete server;
        return false;
    }
    QObject::connect(server, &QTcpServer::acceptError, this,
                     [this, server](QAbstractSocket::SocketError) {
                         onError.emit(latin1(server->errorString()));
                     });
    server_ = server;
    return true;
}

bool QtSocketControl::close() {
    if (server_ != nullptr) {
        QObject::disconnect(server_, nullptr, this, nullptr);
        server_->close();
        server_->deleteLater();  // this may run inside one of its own calls
        server_ = nullptr;
    }
    if (socket_ != nullptr) {
        // What the peer has not taken yet goes with the socket, which sends it as it closes.
        while (!output_.empty() && socket_->state() == QAbstractSocket::ConnectedState) {
            const std::string_view next = output_.front();
            socket_->write(next.data(), static_cast<qint64>(next.size()));
            output_.consume(next.size());
        }
        retire(socket_);
        socket_ = nullptr;
    }
    output_.clear();
    return true;
}

// Closes without raising this control's events, after sending what is still queued.
void QtSocketControl::retire(QTcpSocket* socket) {
    QObject::disconnect(socket, nullptr, this, nullptr);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

int QtSocketControl::state() const {
    if (server_ != nullptr) return kListening;
    if (socket_ == nullptr) return kSocketClosed;
    switch (socket_->state()) {
        case QAbstractSocket::HostLookupState:
            return kResolving;
        case QAbstractSocket::ConnectingState:
            return kConnecting;
        case QAbstractSocket::ConnectedState:
            return kConnected;
        default:
            return kPeerClosed;
    }
}

bool QtSocketControl::allowed(const QHostAddress& peer) const {
    if (allowedPeers_.isEmpty()) return true;
    return std::any_of(allowedPeers_.begin(), allowedPeers_.end(), [&peer](const QHostAddress& a) {
        return a.isEqual(peer, QHostAddress::TolerantConversion);
    });
}

void QtSocketControl::connectionRequest(qintptr descriptor) {
    if (const QHostAddress peer = peerOf(descriptor); !allowed(peer)) {
        refuse(descriptor);
        onPeerRefused.emit(latin1(peer.toString()));
        return;
    }
    pendingRequests().insert(descriptor);
    onConnectionRequest.emit(descriptor);
    if (pendingRequests().erase(descriptor) != 0) refuse(descriptor);
}

bool QtSocketControl::accept(RequestId request) {
    if (state() != kSocketClosed || pendingRequests().erase(request) == 0) return false;
    const QHostAddress peer = peerOf(request);
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(request)) {
        delete socket;
        refuse(request);
        return false;
    }
    socket->setReadBufferSize(kReadAheadBytes);
    QObject::connect(socket, &QIODevice::readyRead, this, [this, socket] {
        onDataArrival.emit(static_cast<std::size_t>(socket->bytesAvailable()));
    });
    QObject::connect(socket, &QIODevice::bytesWritten, this, [this] { flushOutput(); });
    QObject::connect(socket, &QAbstractSocket::connected, this, [this] { onConnect.emit(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, this, [this] { onClose.emit(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this,
                     [this, socket](QAbstractSocket::SocketError error) {
                         // The peer leaving is told by Close alone.
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             onError.emit(latin1(socket->errorString()));
                         }
                     });
    socket_ = socket;
    peer_ = latin1(peer.toString());
    return true;
}

std::string QtSocketControl::remoteHostIP() const {
    return socket_ != nullptr ? peer_ : std::string();
}

// What the peer sent before it left can still be read until the control is closed.
std::optional<std::string> QtSocketControl::getData() {
    if (socket_ == nullptr) return std::nullopt;
    if (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
        return std::nullopt;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty()) time_log::noteRead(static_cast<std::size_t>(bytes.size()));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt reads no further than its read-ahead until the event loop runs again: what the system
// holds beyond it is pulled in here, one read-ahead at a time.
std::optional<std::string> QtSocketControl::getRest() {
    std::optional<std::string> piece = getData();
    if (piece && piece->empty() && socket_->state() == QAbstractSocket::ConnectedState &&
        socket_->waitForReadyRead(0))
        piece = getData();
    return piece;
}

SendResult QtSocketControl::sendData(std::string_view bytes) {
    if (socket_ == nullptr || socket_->state() != QAbstractSocket::ConnectedState)
        return SendResult::NoConnection;
    const SendResult result = output_.push(bytes);
    if (result == SendResult::Queued) flushOutput();
    return result;
}

void QtSocketControl::flushOutput() {
    while (socket_ != nullptr && !output_.empty() && socket_->bytesToWrite() < kWriteAheadBytes) {
        const std::string_view next = output_.front();
        const qint64 size = std::min(static_cast<qint64>(next.size()), kWriteAheadBytes);
        const qint64 written = socket_->write(next.data(), size);
        if (written <= 0) return;
        output_.consume(static_cast<std::size_t>(written));
    }
}

std::size_t QtSocketControl::queuedBytes() const {
    const qint64 inQt = socket_ != nullptr ? socket_->bytesToWrite() : 0;
    return output_.size() + static_cast<std::size_t>(inQt);
}

}  // namespace orvo::platform::qt
