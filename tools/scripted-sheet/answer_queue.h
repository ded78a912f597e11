#pragma once
// When the scripted sheet's answers leave. A spreadsheet works through its calls one at a
// time, in the order they came: each answer leaves its delay after the previous answer left
// (after its own call came, when that is later), and a call it never answers hangs it, so
// that every later call waits until the hang ends. Taken in parallel instead, each answer
// leaves its delay after its own call came, and a call never answered holds up nothing.

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace orvo::scripted_sheet {

class AnswerQueue {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Order { Serial, Parallel };

    explicit AnswerQueue(Order order) : order_(order) {}

    // Takes call `call`, come at `arrival`: its answer leaves `delay` after the sheet
    // starts on it, or never.
    void take(int call, Clock::time_point arrival, std::chrono::milliseconds delay, bool never);
    // Ends a hang at `now`: the call that hung the sheet stays unanswered, and the calls
    // held behind it are started in turn from then on.
    void release(Clock::time_point now);
    bool hung() const { return hung_; }

    // When the next answer leaves; nullopt when none will without a release.
    std::optional<Clock::time_point> next() const;
    // Removes and returns the calls whose answers leave by `now`, in the order they leave.
    std::vector<int> due(Clock::time_point now);

  private:
    struct Held {
        int call;
        Clock::time_point arrival;
        std::chrono::milliseconds delay;
        bool never;
    };

    Order order_;
    bool hung_ = false;
    Clock::time_point free_{};  // when the sheet is done with the last call it started
    std::multimap<Clock::time_point, int> leaving_;  // equal times keep the calls' order
    std::deque<Held> held_;                          // came while the sheet hangs
};

}  // namespace orvo::scripted_sheet
