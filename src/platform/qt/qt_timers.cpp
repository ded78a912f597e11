/*
 * Runs one QTimer per Timer control of the form, ticking the control on each timeout; start() and
 * each Enabled change both go through follow, so no timer runs before start() and afterwards each
 * runs only while its control is enabled.
 */
#include "platform/qt/qt_timers.h"

namespace orvo::platform::qt {

QtTimers::QtTimers(F_MAIN& form) {
    for (Timer* model : form.timers()) {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(model->intervalMs);
        // Precise: the 10 ms reception tick would otherwise drift to the coarse 5% slack.
        timer->setTimerType(model->intervalMs < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [model] { model->tick(); });
        timers_.push_back({model, std::move(timer)});
    }
    // Handlers are connected only after the vector is full, because they keep a reference to their
    // entry, which a later push_back could move.
    for (Entry& entry : timers_) {
        entry.model->changed.connect([this, &entry](Property property) {
            if (property == Property::Enabled) follow(entry);
        });
    }
}

void QtTimers::start() {
    started_ = true;
    for (Entry& entry : timers_) follow(entry);
}

bool QtTimers::isRunning(const Timer& model) const {
    for (const Entry& entry : timers_) {
        if (entry.model == &model) return entry.timer->isActive();
    }
    return false;
}

void QtTimers::follow(Entry& entry) {
    if (started_ && entry.model->enabled()) {
        // The isActive check keeps Enabled being set again on a running timer from restarting its
        // interval.
        if (!entry.timer->isActive()) entry.timer->start();
    } else {
        entry.timer->stop();
    }
}

}  // namespace orvo::platform::qt
