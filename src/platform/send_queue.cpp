#include "platform/send_queue.h"

#include <algorithm>
#include <iostream>

namespace orvo::platform {

bool SendQueue::push(std::string_view bytes) {
    if (bytes.size() > limit_) {
        std::cerr << "orvo-dde-excel: a command of " << bytes.size()
                  << " bytes is larger than the host's queue (" << limit_
                  << " bytes) and is dropped\n";
        return false;
    }
    // The first send stays when the network has taken part of it.
    auto oldest = sends_.begin() + (taken_ > 0 ? 1 : 0);
    std::size_t dropped = 0, droppedBytes = 0;
    while (bytes_ + bytes.size() > limit_ && oldest != sends_.end()) {
        bytes_ -= oldest->size();
        droppedBytes += oldest->size();
        oldest = sends_.erase(oldest);
        ++dropped;
    }
    if (bytes_ + bytes.size() > limit_) {
        // Only the partly taken send is left and it still leaves no room.
        std::cerr << "orvo-dde-excel: the host reads no commands; a command of " << bytes.size()
                  << " bytes is dropped\n";
        return false;
    }
    if (dropped > 0) {
        std::cerr << "orvo-dde-excel: the host reads no commands; the " << dropped
                  << " oldest waiting (" << droppedBytes << " bytes) are dropped\n";
    }
    sends_.emplace_back(bytes);
    bytes_ += bytes.size();
    return true;
}

std::string_view SendQueue::front() const {
    if (sends_.empty()) return {};
    return std::string_view(sends_.front()).substr(taken_);
}

void SendQueue::consume(std::size_t count) {
    while (count > 0 && !sends_.empty()) {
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
    sends_.clear();
    taken_ = 0;
    bytes_ = 0;
}

}  // namespace orvo::platform
