#pragma once
// What a socket control has accepted for its peer and the network has not yet taken,
// kept as whole sends (one command frame each). A peer that never reads would otherwise
// let it grow without end: past the bound a new send is refused, and standard error says
// so. What was accepted stays until the network takes it or the connection goes, so the
// peer gets every accepted send whole and in order.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/socket_control.h"

namespace orvo::platform {

// Bytes a socket control keeps for a peer that does not read.
inline constexpr std::size_t kSendQueueLimit = 4 * 1024 * 1024;

class SendQueue {
  public:
    explicit SendQueue(std::size_t limit = kSendQueueLimit) : limit_(limit) {}

    // Queues one send: Queued, or, with nothing queued, Full while what waits leaves no
    // room for it, TooLarge when it is larger than the bound.
    SendResult push(std::string_view bytes);
    // The bytes the network should take next; empty when nothing is queued.
    std::string_view front() const;
    // The network took `count` bytes of front().
    void consume(std::size_t count);
    // Drops everything, as the connection goes; standard error says what the peer never got.
    void clear();

    bool empty() const { return sends_.empty(); }
    // Bytes queued and not yet taken.
    std::size_t size() const { return bytes_; }

  private:
    std::size_t limit_;
    std::deque<std::string> sends_;
    std::size_t taken_ = 0;  // bytes of the first send already taken
    std::size_t bytes_ = 0;
    std::size_t refused_ = 0;  // sends refused since the last one queued
};

}  // namespace orvo::platform
