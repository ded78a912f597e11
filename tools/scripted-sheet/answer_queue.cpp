/*
 * Schedules when each call's answer leaves. In serial order, free_ tracks when the sheet finishes
 * its last started call. A never-answered call sets hung_, and later calls wait in held_ until
 * release replays them. leaving_ keeps the scheduled answers sorted by time for next and due.
 */
#include "answer_queue.h"

#include <algorithm>
#include <utility>

namespace orvo::scripted_sheet {

void AnswerQueue::take(int call, Clock::time_point arrival, std::chrono::milliseconds delay,
                       bool never) {
    if (order_ == Order::Parallel) {
        if (!never) leaving_.emplace(arrival + delay, call);
        return;
    }
    if (hung_) {
        held_.push_back({call, arrival, delay, never});
        return;
    }
    // For example, a call arriving at 100 while free_ is 250, with delay 40, starts at 250 and
    // leaves at 290, which becomes the new free_.
    const Clock::time_point start = std::max(arrival, free_);
    if (never) {
        hung_ = true;
        free_ = start;  // it hangs once the calls before it are done
        return;
    }
    free_ = start + delay;
    leaving_.emplace(free_, call);
}

void AnswerQueue::release(Clock::time_point now) {
    if (!hung_) return;
    hung_ = false;
    free_ = std::max(free_, now);
    // A held call may hang the sheet again; those behind it are then held anew.
    for (const Held& held : std::exchange(held_, {}))
        take(held.call, held.arrival, held.delay, held.never);
}

std::optional<AnswerQueue::Clock::time_point> AnswerQueue::next() const {
    if (leaving_.empty()) return std::nullopt;
    return leaving_.begin()->first;
}

std::vector<int> AnswerQueue::due(Clock::time_point now) {
    std::vector<int> calls;
    const auto end = leaving_.upper_bound(now);
    for (auto answer = leaving_.begin(); answer != end; ++answer) calls.push_back(answer->second);
    leaving_.erase(leaving_.begin(), end);
    return calls;
}

}  // namespace orvo::scripted_sheet
