#pragma once
// The thread that owns the office and carries out its jobs one after the other, so that a
// slow or hung office never stalls the bus. Every job has the same time limit: its
// outcome (accepted or refused) is handed back on the submitting thread, or "busy" when
// the limit passes first, so that the client asks again later; a job still waiting at its
// limit is dropped and never runs.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "office.h"
#include "platform/linux/dbus_dde_server.h"

namespace orvo::calc_bridge {

class OfficeWorker {
  public:
    using Job = std::function<bool(Office&)>;
    using Done = std::function<void(platform::linux::DdeAnswer)>;

    // Starts the thread. Outcomes are delivered through the Qt event loop of the thread
    // that constructs the worker, each within `limit` of its submission.
    OfficeWorker(std::unique_ptr<Office> office, std::chrono::milliseconds limit);
    // Stops the thread; see stop().
    ~OfficeWorker();
    OfficeWorker(const OfficeWorker&) = delete;
    OfficeWorker& operator=(const OfficeWorker&) = delete;

    // Queues `job`; `done` is called once, on the constructing thread, within the limit.
    void submit(Job job, Done done);

    // Drops the waiting jobs, lets the running one finish within `patience` and ends the
    // thread. False when the running job did not finish: the thread is then left to the
    // end of the process.
    bool stop(std::chrono::milliseconds patience = std::chrono::seconds(2));

  private:
    struct Pending;
    struct Shared;
    void answerLate();
    void watchNextDeadline();

    std::chrono::milliseconds limit_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QObject answers_;  // delivers outcomes on the constructing thread
    // Unanswered jobs in the order of their deadlines, and one timer for the first.
    std::deque<std::shared_ptr<Pending>> waiting_;
    QTimer deadline_;
};

}  // namespace orvo::calc_bridge
