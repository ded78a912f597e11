#pragma once
// The thread that owns the office and carries out its jobs one after the other, in the
// order submitted, so that a slow or hung office never stalls the bus. As a spreadsheet
// program answers a call when its work has ended, a job is answered with its own outcome
// when it ends, however long it takes (never, when the office never returns), and the jobs
// behind it wait their turn. "Busy" means "not started": only a job refused a place in the
// queue, or one that found the office unreachable, is answered so.

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "office.h"
#include "platform/linux/dbus_dde_server.h"

namespace orvo::calc_bridge {

// How much work may wait behind the running job. A client whose call gets no answer sends
// it again later while the first still waits here; past these bounds a new job is answered
// busy at once instead of piling up behind an office that hangs.
struct WorkerBounds {
    std::size_t jobs = 1024;
    std::size_t bytes = 64u << 20;  // of the jobs' data (the pokes' texts, the commands)
};

class OfficeWorker {
  public:
    using Job = std::function<platform::linux::DdeAnswer(Office&)>;
    using Done = std::function<void(platform::linux::DdeAnswer)>;

    using Bounds = WorkerBounds;

    // Starts the thread. Outcomes are delivered through the Qt event loop of the thread
    // that constructs the worker.
    explicit OfficeWorker(std::unique_ptr<Office> office, Bounds bounds = {});
    // Stops the thread; see stop().
    ~OfficeWorker();
    OfficeWorker(const OfficeWorker&) = delete;
    OfficeWorker& operator=(const OfficeWorker&) = delete;

    // Queues `job`, which carries `bytes` of data; `done` is called once, on the
    // constructing thread, with the job's outcome when it has run, or at once with "busy"
    // when the queue is full. The first job waiting is always taken, whatever its size.
    void submit(Job job, Done done, std::size_t bytes = 0);

    // Drops the waiting jobs unanswered, lets the running one finish within `patience` and
    // ends the thread. False when the running job did not finish: the thread is then left
    // to the end of the process.
    bool stop(std::chrono::milliseconds patience = std::chrono::seconds(2));

  private:
    struct Shared;

    Bounds bounds_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QObject answers_;  // delivers outcomes on the constructing thread
};

}  // namespace orvo::calc_bridge
