#include "office_worker.h"

#include <QMetaObject>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvo::calc_bridge {

namespace {

using Clock = std::chrono::steady_clock;

// The one answer of a job; used on the submitting thread only.
struct Pending {
    OfficeWorker::Done done;
    bool answered = false;

    void answer(bool succeeded) {
        if (answered) return;
        answered = true;
        done(succeeded);
    }
};

struct Entry {
    OfficeWorker::Job job;
    Clock::time_point deadline;
    std::shared_ptr<Pending> pending;
};

}  // namespace

struct OfficeWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> jobs;
    bool stopping = false;
    bool finished = false;
    std::unique_ptr<Office> office;
    // Runs a function on the submitting thread; empty once the worker stops.
    std::function<void(std::function<void()>)> post;

    // Hands the outcome back. The pending answer goes with it, so that it also ends its
    // life on the submitting thread. Called with the mutex held.
    void report(std::shared_ptr<Pending> pending, bool succeeded) {
        if (post) post([pending = std::move(pending), succeeded] { pending->answer(succeeded); });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) break;
            Entry entry = std::move(jobs.front());
            jobs.pop_front();
            bool succeeded = false;
            if (Clock::now() < entry.deadline) {  // a late job was answered as failed
                lock.unlock();
                succeeded = entry.job(*office);
                lock.lock();
            }
            report(std::move(entry.pending), succeeded);
        }
        lock.unlock();
        office.reset();  // the office's connection is ended on the thread that used it
        lock.lock();
        finished = true;
        wake.notify_all();
    }
};

OfficeWorker::OfficeWorker(std::unique_ptr<Office> office) : shared_(std::make_shared<Shared>()) {
    shared_->office = std::move(office);
    shared_->post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(&answers_, std::move(work), Qt::QueuedConnection);
    };
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

OfficeWorker::~OfficeWorker() {
    stop();
}

void OfficeWorker::submit(Job job, std::chrono::milliseconds limit, Done done) {
    auto pending = std::make_shared<Pending>(Pending{std::move(done)});
    QTimer::singleShot(limit, Qt::PreciseTimer, &answers_, [pending] { pending->answer(false); });
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;  // the timer answers
    shared_->jobs.push_back({std::move(job), Clock::now() + limit, std::move(pending)});
    shared_->wake.notify_all();
}

bool OfficeWorker::stop(std::chrono::milliseconds patience) {
    if (!thread_.joinable()) return true;
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->post = nullptr;
    shared_->jobs.clear();
    shared_->wake.notify_all();
    const bool finished =
        shared_->wake.wait_for(lock, patience, [this] { return shared_->finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach();  // stuck in the office: it holds its own share of the state
    return finished;
}

}  // namespace orvo::calc_bridge
