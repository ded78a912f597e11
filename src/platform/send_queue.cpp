/*
 * Keeps what a peer has not yet taken as a queue of whole sends, bounded in total bytes. push
 * admits a send or refuses it, and front and consume let the network take bytes a piece at a time.
 * clear drops everything when the connection goes. bytes_ counts the untaken bytes across all
 * sends, taken_ is the offset into the first send, and refused_ counts refusals since the last
 * send was queued.
 */
#include "platform/send_queue.h"

#include <algorithm>
#include <iostream>

namespace orvo::platform {

SendResult SendQueue::push(std::string_view bytes) {
    // Even an empty queue could never hold this send, so it is refused without counting toward
    // refused_.
    if (bytes.size() > limit_) {
        std::cerr << "orvo-dde-excel: a command of " << bytes.size()
                  << " bytes is larger than the host's queue (" << limit_
                  << " bytes) and is refused\n";
        return SendResult::TooLarge;
    }
    // What waits was accepted: the new send is refused rather than anything dropped.
    if (bytes_ + bytes.size() > limit_) {
        // Said once per stretch of refusals, not for each of the many a client may try.
        if (refused_++ == 0) {
            std::cerr << "orvo-dde-excel: the host reads no commands; " << bytes_
                      << " bytes wait for it and new commands are refused until it reads\n";
        }
        return SendResult::Full;
    }
    // The first send accepted after refusals reports how many were refused and ends the stretch.
    if (refused_ > 0) {
        std::cerr << "orvo-dde-excel: the host reads commands again; " << refused_
                  << " were refused meanwhile\n";
        refused_ = 0;
    }
    sends_.emplace_back(bytes);
    bytes_ += bytes.size();
    return SendResult::Queued;
}

std::string_view SendQueue::front() const {
    if (sends_.empty()) return {};
    // Skips the part of the first send that the network already took.
    return std::string_view(sends_.front()).substr(taken_);
}

void SendQueue::consume(std::size_t count) {
    while (count > 0 && !sends_.empty()) {
        // A step never goes past the first send: with "abc" and "de" queued, taken_ 1 and
        // consume(3), it takes 2, pops "abc", then takes 1 of "de".
        const std::size_t step = std::min(count, sends_.front().size() - taken_);
        taken_ += step;
        bytes_ -= step;
        count -= step;
        if (taken_ == sends_.front().size()) {
            sends_.pop_front();
            taken_ = 0;
        }
    }
}

void SendQueue::clear() {
    if (!sends_.empty()) {
        std::cerr << "orvo-dde-excel: the connection with the host ends with " << sends_.size()
                  << " commands (" << bytes_ << " bytes) it has not taken; they are lost\n";
    }
    sends_.clear();
    taken_ = 0;
    bytes_ = 0;
    refused_ = 0;
}

}  // namespace orvo::platform
