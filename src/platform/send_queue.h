#pragma once
// What a socket control has accepted for its peer and the network has not yet taken,
// kept as whole sends (one command frame each). A peer that never reads would otherwise
// let it grow without end: past the bound the oldest whole sends are dropped, and
// standard error says so. A send already partly taken is never dropped, so the peer
// never sees a torn frame.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace orvo::platform {

// Bytes a socket control keeps for a peer that does not read.
inline constexpr std::size_t kSendQueueLimit = 4 * 1024 * 1024;

class SendQueue {
  public:
    explicit SendQueue(std::size_t limit = kSendQueueLimit) : limit_(limit) {}

    // Queues one send, dropping the oldest whole sends that would pass the bound. False,
    // with nothing queued or dropped, when the send alone is larger than the bound.
    bool push(std::string_view bytes);
    // The bytes the network should take next; empty when nothing is queued.
    std::string_view front() const;
    // The network took `count` bytes of front().
    void consume(std::size_t count);
    void clear();

    bool empty() const { return sends_.empty(); }
    // Bytes queued and not yet taken.
    std::size_t size() const { return bytes_; }

  private:
    std::size_t limit_;
    std::deque<std::string> sends_;
    std::size_t taken_ = 0;  // bytes of the first send already taken
    std::size_t bytes_ = 0;
};

}  // namespace orvo::platform
