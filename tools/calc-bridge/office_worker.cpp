#include "office_worker.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvo::calc_bridge {

using platform::linux::DdeAnswer;

struct OfficeWorker::Shared {
    struct Entry {
        Job job;
        Done done;
        std::size_t bytes;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> jobs;  // waiting, not started
    std::size_t waitingBytes = 0;
    bool stopping = false;
    bool finished = false;
    std::unique_ptr<Office> office;
    // Hands an outcome to the submitting thread; empty once the worker stops.
    std::function<void(Done, DdeAnswer)> post;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) break;
            Entry entry = std::move(jobs.front());
            jobs.pop_front();
            waitingBytes -= entry.bytes;
            lock.unlock();
            const DdeAnswer outcome = entry.job(*office);
            entry.job = nullptr;
            lock.lock();
            // The answer goes back with its outcome, to end its life on the submitting thread.
            if (post) post(std::move(entry.done), outcome);
        }
        lock.unlock();
        office.reset();  // the office's connection is ended on the thread that used it
        lock.lock();
        finished = true;
        wake.notify_all();
    }
};

OfficeWorker::OfficeWorker(std::unique_ptr<Office> office, Bounds bounds)
    : bounds_(bounds), shared_(std::make_shared<Shared>()) {
    shared_->office = std::move(office);
    shared_->post = [this](Done done, DdeAnswer outcome) {
        QMetaObject::invokeMethod(
            &answers_, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
    };
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

OfficeWorker::~OfficeWorker() {
    stop();
}

void OfficeWorker::submit(Job job, Done done, std::size_t bytes) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return;  // dropped, as the waiting jobs are
        const bool full = !shared_->jobs.empty() && (shared_->jobs.size() >= bounds_.jobs ||
                                                     shared_->waitingBytes + bytes > bounds_.bytes);
        if (!full) {
            shared_->jobs.push_back({std::move(job), std::move(done), bytes});
            shared_->waitingBytes += bytes;
            shared_->wake.notify_all();
            return;
        }
    }
    done(DdeAnswer::Busy);  // never started: the client asks again later
}

bool OfficeWorker::stop(std::chrono::milliseconds patience) {
    if (!thread_.joinable()) return true;
    std::deque<Shared::Entry> dropped;
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->post = nullptr;
    dropped.swap(shared_->jobs);
    shared_->waitingBytes = 0;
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
