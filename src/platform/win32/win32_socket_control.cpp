/*
 * Implements the socket control on Winsock. Sockets report their events through WSAAsyncSelect as
 * kSocketMessage to the control's message-only window, where windowProc passes them to
 * socketEvent. A listening control accepts each incoming connection at once, closes those from
 * peers outside its allowed list, and offers the rest as a request id through onConnectionRequest.
 * A closed control may take that socket with accept while the event is raised, after which its
 * events come to its own window; a request nobody takes is closed. Outgoing bytes wait in a
 * bounded queue that flushOutput empties as far as Winsock takes them, again on each FD_WRITE.
 */
#include "platform/win32/win32_socket_control.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/win32/message_window.h"

namespace orvo::platform::win32 {
namespace {

// A number in the application's private message range, so it cannot clash with system messages.
constexpr UINT kSocketMessage = WM_APP + 1;
constexpr int kListening = 2;
constexpr int kConnected = 7;
constexpr int kPeerClosed = 8;

// Requests raised and not yet accepted. Accept takes only these, so a control never
// adopts a socket that is not a waiting connection.
std::set<SOCKET>& pendingRequests() {
    // One set for the whole process, shared by every control, so a request raised by one control's
    // listener can be taken by another.
    static std::set<SOCKET> requests;
    return requests;
}

void closeSocket(SOCKET& socket) {
    // The socket is reset to INVALID_SOCKET, so closing twice does nothing the second time.
    if (socket == INVALID_SOCKET) return;
    closesocket(socket);
    socket = INVALID_SOCKET;
}

// A numeric IPv4 or IPv6 address, without a port.
std::optional<sockaddr_storage> numericAddress(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    sockaddr_storage address{};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
    // IPv4 is tried first. The port stays 0 here and is filled in by listen.
    if (inet_pton(AF_INET, text.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
    } else if (inet_pton(AF_INET6, text.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
    } else {
        return std::nullopt;
    }
    return address;
}

int addressLength(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The bytes that tell hosts apart: 4 for IPv4, 16 for IPv6; an IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) gives the IPv4 bytes, so that it matches a.b.c.d.
std::string hostBytes(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return std::string(reinterpret_cast<const char*>(&ipv4), sizeof ipv4);
    }
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    const std::string bytes(reinterpret_cast<const char*>(&ipv6), sizeof ipv6);
    return IN6_IS_ADDR_V4MAPPED(&ipv6) ? bytes.substr(12) : bytes;
}

std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* host =
        address.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)
            : &reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    // When the address cannot be written as text, "?" stands in for it.
    return inet_ntop(address.ss_family, host, text, sizeof text) != nullptr ? text : "?";
}

}  // namespace

std::string winsockErrorText(int error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string description =
        length > 0 ? std::string(text, length) : "Winsock error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    // System texts end with a period and a line break. A text ending in ".\r\n" loses all three
    // characters, so it can be placed inside a sentence.
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ' || description.back() == '.')) {
        description.pop_back();
    }
    return description;
}

Win32SocketControl::Win32SocketControl() {
    WSADATA data{};
    // If Winsock does not start, WSACleanup is not called, and the socket calls that follow fail
    // with their own errors.
    winsockStarted_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // A null window makes listen refuse, and accept cannot register the socket with it.
    window_ = createMessageWindow("OrvoSocketControl", &Win32SocketControl::windowProc, this);
}

Win32SocketControl::~Win32SocketControl() {
    close();
    if (window_ != nullptr) DestroyWindow(window_);
    if (winsockStarted_) WSACleanup();
}

bool Win32SocketControl::setLocalPort(std::int64_t port) {
    // The port can change only while the control is closed. Port 0 is accepted, and bind then lets
    // Winsock choose one.
    if (port < 0 || port > 65535 || state() != kSocketClosed) return false;
    port_ = static_cast<unsigned short>(port);
    return true;
}

std::string Win32SocketControl::localIP() const {
    char host[256] = {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    std::string address = "127.0.0.1";
    if (gethostname(host, sizeof host) != 0 || getaddrinfo(host, nullptr, &hints, &found) != 0)
        return address;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        // The top byte of the address in host order is 127 for every loopback address, for example
        // 127.0.1.1.
        if ((ntohl(ipv4->sin_addr.s_addr) >> 24) != 127 &&
            inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
            address = text;
            break;
        }
    }
    // This is reached only when getaddrinfo succeeded; the early return above skips it when there
    // is nothing to free.
    freeaddrinfo(found);
    return address;
}

bool Win32SocketControl::setListenRules(const ListenRules& rules) {
    sockaddr_storage address{};
    // An empty address keeps AF_UNSPEC, which listen turns into every IPv4 address.
    if (!rules.address.empty()) {
        const auto given = numericAddress(rules.address);
        if (!given) return false;
        address = *given;
    }
    std::vector<std::string> peers;
    for (const std::string& text : rules.allowedPeers) {
        const auto peer = numericAddress(text);
        // A single bad peer rejects the whole set, and the rules stored before are kept unchanged.
        if (!peer) return false;
        peers.push_back(hostBytes(*peer));
    }
    listenAddress_ = address;
    allowedPeers_ = std::move(peers);
    return true;
}

bool Win32SocketControl::listen() {
    if (window_ == nullptr || state() != kSocketClosed) {
        listenError_ = "the control is not closed";
        return false;
    }
    sockaddr_storage address = listenAddress_;
    // With no address in the rules, the control listens on INADDR_ANY over IPv4.
    if (address.ss_family == AF_UNSPEC) {
        auto& any = reinterpret_cast<sockaddr_in&>(address);
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    // The port is written into the structure that matches the family, since the two keep it at
    // different offsets.
    if (address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port_);
    } else {
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port_);
    }
    SOCKET listener = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        listenError_ = winsockErrorText(WSAGetLastError());
        return false;
    }
    // The steps run in order and stop at the first failure. The error text is taken before
    // closeSocket, which could otherwise change the last error.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), addressLength(address)) != 0 ||
        WSAAsyncSelect(listener, window_, kSocketMessage, FD_ACCEPT | FD_CLOSE) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        listenError_ = winsockErrorText(WSAGetLastError());
        closeSocket(listener);
        return false;
    }
    listener_ = listener;
    return true;
}

// Drops the connection after handing Winsock what is still queued; raises no event.
bool Win32SocketControl::close() {
    // Closing also stops listening, and this can run with no socket open at all, as the destructor
    // does.
    closeSocket(listener_);
    if (connection_ != INVALID_SOCKET) {
        // Clearing the event mask stops further messages for this socket, so no stale event
        // arrives once it is closed.
        WSAAsyncSelect(connection_, window_, 0, 0);
        // Queued output is handed to Winsock only while the peer is still there. Bytes Winsock
        // does not take now are discarded by the clear below.
        if (!peerClosed_) flushOutput();
        // Sending the shutdown first tells the peer that no more data comes before the socket is
        // closed.
        shutdown(connection_, SD_SEND);
        closeSocket(connection_);
    }
    output_.clear();
    peerClosed_ = false;
    return true;
}

int Win32SocketControl::state() const {
    // A listening control reports 2 whatever else it holds.
    if (listener_ != INVALID_SOCKET) return kListening;
    if (connection_ == INVALID_SOCKET) return kSocketClosed;
    return peerClosed_ ? kPeerClosed : kConnected;
}

bool Win32SocketControl::accept(RequestId request) {
    const auto socket = static_cast<SOCKET>(request);
    // Erasing the socket from the pending set marks the request as taken, so connectionRequest
    // does not close it once the event returns. A control that is listening or connected takes
    // nothing.
    if (state() != kSocketClosed || pendingRequests().erase(socket) == 0) return false;
    // The accepted socket reported to the listener's window until now.
    if (WSAAsyncSelect(socket, window_, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        // When the socket's events cannot be moved, the socket is closed and the request is lost.
        closesocket(socket);
        return false;
    }
    connection_ = socket;
    peerClosed_ = false;
    sockaddr_storage peer{};
    int peerLength = sizeof peer;
    // When the peer's address cannot be read, remoteHostIP gives an empty string.
    peer_ = getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0
                ? addressText(peer)
                : std::string();
    return true;
}

std::string Win32SocketControl::remoteHostIP() const {
    return connection_ != INVALID_SOCKET ? peer_ : std::string();
}

// What the peer sent before it left can still be read until the control is closed.
// A fast host's data is taken one slice per turn of the window's message loop, so that the
// window paints and answers between slices: Winsock posts FD_READ again while bytes are
// left. Once the peer has left no more FD_READ comes, so the rest is taken at once.
std::optional<std::string> Win32SocketControl::getData() {
    if (connection_ == INVALID_SOCKET) return std::nullopt;
    constexpr std::size_t kSliceBytes = 16 * 1024;
    std::string data;
    // One slice is 16 KiB, taken on the stack.
    char chunk[kSliceBytes];
    do {
        const int received = recv(connection_, chunk, sizeof chunk, 0);
        // 0 means the peer closed, and a negative result is an error. WSAEWOULDBLOCK only means
        // nothing is waiting now, so it ends the loop with what was read.
        if (received <= 0) {
            // An error gives nullopt only when nothing has been read and the peer is still there;
            // otherwise the bytes already read are returned.
            if (received < 0 && WSAGetLastError() != WSAEWOULDBLOCK && data.empty() &&
                !peerClosed_) {
                return std::nullopt;
            }
            break;
        }
        data.append(chunk, static_cast<std::size_t>(received));
    } while (peerClosed_);
    return data;
}

SendResult Win32SocketControl::sendData(std::string_view bytes) {
    // Once the peer has closed, sending is refused even though reading still works.
    if (connection_ == INVALID_SOCKET || peerClosed_) return SendResult::NoConnection;
    const SendResult result = output_.push(bytes);
    // Only a queued push is sent at once; any other result of the queue is returned as it is.
    if (result == SendResult::Queued) flushOutput();
    return result;
}

void Win32SocketControl::flushOutput() {
    while (!output_.empty()) {
        const std::string_view next = output_.front();
        const int sent = send(connection_, next.data(), static_cast<int>(next.size()), 0);
        if (sent <= 0) return;  // FD_WRITE tells when Winsock takes more
        // A partial send drops only what was taken: with 10000 bytes at the front and 4096 sent,
        // 5904 stay at the front for the next try.
        output_.consume(static_cast<std::size_t>(sent));
    }
}

bool Win32SocketControl::allowed(const sockaddr_storage& peer) const {
    // An empty list lets any peer connect.
    if (allowedPeers_.empty()) return true;
    return std::find(allowedPeers_.begin(), allowedPeers_.end(), hostBytes(peer)) !=
           allowedPeers_.end();
}

void Win32SocketControl::connectionRequest() {
    sockaddr_storage peer{};
    int peerLength = sizeof peer;
    const SOCKET request = ::accept(listener_, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    // When no connection is waiting, accept fails and the event is dropped.
    if (request == INVALID_SOCKET) return;
    if (!allowed(peer)) {
        closesocket(request);
        // The refused peer is reported after its socket is already closed.
        onPeerRefused.emit(addressText(peer));
        return;
    }
    // The request must be taken by accept inside a handler of this event, because anything still
    // pending when emit returns is closed below.
    pendingRequests().insert(request);
    onConnectionRequest.emit(static_cast<RequestId>(request));
    // Nobody took it: the peer is refused.
    if (pendingRequests().erase(request) != 0) closesocket(request);
}

void Win32SocketControl::socketEvent(SOCKET socket, int event, int error) {
    // Events of the listener are told apart from those of the connection first. An FD_CLOSE on the
    // listener raises Close.
    if (socket == listener_ && socket != INVALID_SOCKET) {
        if (event == FD_ACCEPT && error == 0) connectionRequest();
        if (event == FD_ACCEPT && error != 0) onError.emit(winsockErrorText(error));
        if (event == FD_CLOSE) onClose.emit();
        return;
    }
    // Events of sockets this control no longer carries (accepted and passed on, or closed)
    // are stale.
    if (socket != connection_ || socket == INVALID_SOCKET) return;
    switch (event) {
        case FD_READ: {
            u_long available = 0;
            // The count of waiting bytes goes with DataArrival; it stays 0 if it cannot be read.
            ioctlsocket(connection_, FIONREAD, &available);
            if (error != 0) {
                onError.emit(winsockErrorText(error));
            } else {
                onDataArrival.emit(static_cast<std::size_t>(available));
            }
            break;
        }
        case FD_WRITE:
            flushOutput();
            break;
        case FD_CLOSE:
            // The peer leaving is told by Close alone, also when it reset the connection.
            if (!peerClosed_) {
                peerClosed_ = true;
                onClose.emit();
            }
            break;
        default:
            break;
    }
}

LRESULT CALLBACK Win32SocketControl::windowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == kSocketMessage) {
        // A message for a window that has no owner is dropped but still answered.
        if (auto* self = messageWindowOwner<Win32SocketControl>(window)) {
            self->socketEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                              WSAGETSELECTERROR(lParam));
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace orvo::platform::win32
