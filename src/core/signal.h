#pragma once
// A minimal single-threaded event: handlers are connected for the life of the model
// and run in the order they were connected.

#include <functional>
#include <utility>
#include <vector>

namespace orvo {

template <typename... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    void connect(Handler handler) { handlers_.push_back(std::move(handler)); }

    void emit(Args... args) const {
        // Index loop: a handler may connect another one while the event runs.
        for (std::size_t i = 0; i < handlers_.size(); ++i) handlers_[i](args...);
    }

  private:
    std::vector<Handler> handlers_;
};

}  // namespace orvo
