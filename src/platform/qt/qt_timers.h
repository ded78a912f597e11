#pragma once
// Runs the window model's timers on the Qt event loop: one QTimer per Timer control,
// ticking it at its fixed interval while the control is enabled.

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/f_main.h"

namespace orvo::platform::qt {

class QtTimers {
  public:
    explicit QtTimers(F_MAIN& form);
    // Starts every timer; they run until the program ends.
    void start();

  private:
    std::vector<std::unique_ptr<QTimer>> timers_;
};

}  // namespace orvo::platform::qt
