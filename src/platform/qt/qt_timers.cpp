#include "platform/qt/qt_timers.h"

namespace orvo::platform::qt {

QtTimers::QtTimers(F_MAIN& form) {
    for (Timer* model : form.timers()) {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(model->intervalMs);
        // Precise: the 10 ms reception tick would otherwise drift to the coarse 5% slack.
        timer->setTimerType(model->intervalMs < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [model] {
            if (model->enabled()) model->tick();
        });
        timers_.push_back(std::move(timer));
    }
}

void QtTimers::start() {
    for (auto& timer : timers_) timer->start();
}

}  // namespace orvo::platform::qt
