#pragma once
// A TCP socket control of the Winsock kind: the members and events the link uses.
// One instance listens (TCPIP), the other carries the accepted connection (TCPIPLISTEN).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/signal.h"

namespace orvo::platform {

// Identifies a pending connection request between ConnectionRequest and Accept.
using RequestId = std::intptr_t;

inline constexpr int kSocketClosed = 0;

// What became of bytes given to sendData. Only Queued keeps them: the peer then gets them
// whole, after everything sent before, unless the connection goes first.
enum class SendResult {
    Queued,
    Full,          // what waits for a peer that does not read leaves no room now
    TooLarge,      // larger than everything that may wait for a peer: never fits
    NoConnection,  // no connection, or the peer has stopped taking data
};

// Most bytes read from a connection that is replaced: more than the system holds for a
// peer that has stopped sending, so that one still sending cannot keep it going.
inline constexpr std::size_t kMostTakenAtOnce = 8 * 1024 * 1024;

// Where the listening control listens and whom it takes. Addresses are numeric IPv4 or
// IPv6 texts. Both empty: every local address listens and any peer is taken.
struct ListenRules {
    std::string address;                    // listen on this local address only
    std::vector<std::string> allowedPeers;  // a connection from any other is closed at once
};

class SocketControl {
  public:
    virtual ~SocketControl() = default;

    // Port for the next Listen; a value the socket refuses fails and the old port stays.
    virtual bool setLocalPort(std::int64_t port) = 0;
    // The machine's IP address as dotted text.
    virtual std::string localIP() const = 0;
    // Rules for the next Listen and the connections it takes. False when an address is not
    // a numeric IP address; the previous rules then stay.
    virtual bool setListenRules(const ListenRules& rules) = 0;
    virtual bool listen() = 0;
    virtual bool close() = 0;
    // Winsock state; kSocketClosed (0) means closed.
    virtual int state() const = 0;
    virtual bool accept(RequestId request) = 0;
    // Bytes received and not yet read, taken out of the socket's buffer: all of them, or a
    // bounded slice where onDataArrival is raised again while bytes are left; empty when
    // none; nullopt when there is no connection.
    virtual std::optional<std::string> getData() = 0;
    // The next piece of what the connection still holds, also what the system holds
    // beyond a slice or a read-ahead: read a piece at a time before a connection is
    // replaced, while there is room for it. Empty at its end; nullopt without a connection.
    virtual std::optional<std::string> getRest() { return getData(); }
    // Sends the bytes, or queues them behind what the network has not yet taken.
    virtual SendResult sendData(std::string_view bytes) = 0;
    // The peer's address of the connection carried, as numeric text; empty without one.
    virtual std::string remoteHostIP() const = 0;
    // Why the last Listen that failed did (the port in use, no right to it), in the system's
    // words.
    virtual std::string listenError() const = 0;

    // Events, delivered on the window's thread.
    // A connection from a peer outside the allowed ones, closed at once without a
    // ConnectionRequest; gives the peer's address.
    Signal<const std::string&> onPeerRefused;
    Signal<RequestId> onConnectionRequest;
    Signal<std::size_t> onDataArrival;
    Signal<> onConnect;
    Signal<> onClose;
    Signal<const std::string&> onError;
};

}  // namespace orvo::platform
