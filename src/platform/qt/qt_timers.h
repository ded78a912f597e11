#pragma once
// Runs the window model's timers on the Qt event loop: one QTimer per Timer control,
// running at the control's fixed interval while the control is enabled.

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/f_main.h"

namespace orvo::platform::qt {

class QtTimers {
  public:
    explicit QtTimers(F_MAIN& form);
    // Starts every enabled timer; from then on a timer runs exactly while its control is
    // enabled.
    void start();
    // Whether the Qt timer behind the control is running, that is, can wake the program.
    bool isRunning(const Timer& model) const;

  private:
    struct Entry {
        Timer* model;
        std::unique_ptr<QTimer> timer;
    };
    void follow(Entry& entry);

    std::vector<Entry> timers_;
    bool started_ = false;
};

}  // namespace orvo::platform::qt
