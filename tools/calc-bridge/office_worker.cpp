#include "office_worker.h"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace orvo::calc_bridge {

using Clock = std::chrono::steady_clock;

// The one answer of a job; answered on the submitting thread only.
struct OfficeWorker::Pending {
    Done done;
    Clock::time_point deadline;
    bool answered = false;

    void answer(platform::linux::DdeAnswer outcome) {
        if (answered) return;
        answered = true;
        done(outcome);
    }
};

struct OfficeWorker::Shared {
    struct Entry {
        Job job;
        std::shared_ptr<Pending> pending;  // its deadline is read here, nothing else
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> jobs;
    bool stopping = false;
    bool finished = false;
    std::unique_ptr<Office> office;
    // Hands an outcome to the submitting thread; empty once the worker stops.
    std::function<void(std::shared_ptr<Pending>, bool)> post;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) break;
            Entry entry = std::move(jobs.front());
            jobs.pop_front();
            bool succeeded = false;
            if (Clock::now() < entry.pending->deadline) {  // a late job was answered already
                lock.unlock();
                succeeded = entry.job(*office);
                lock.lock();
            }
            // The pending answer goes back too, to end its life on the submitting thread.
            if (post) post(std::move(entry.pending), succeeded);
        }
        lock.unlock();
        office.reset();  // the office's connection is ended on the thread that used it
        lock.lock();
        finished = true;
        wake.notify_all();
    }
};

OfficeWorker::OfficeWorker(std::unique_ptr<Office> office, std::chrono::milliseconds limit)
    : limit_(limit), shared_(std::make_shared<Shared>()) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline_, &QTimer::timeout, &answers_, [this] { answerLate(); });
    shared_->office = std::move(office);
    shared_->post = [this](std::shared_ptr<Pending> pending, bool succeeded) {
        QMetaObject::invokeMethod(
            &answers_,
            [pending = std::move(pending), succeeded] {
                pending->answer(platform::linux::acceptedOrRefused(succeeded));
            },
            Qt::QueuedConnection);
    };
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

OfficeWorker::~OfficeWorker() {
    stop();
}

void OfficeWorker::submit(Job job, Done done) {
    auto pending = std::make_shared<Pending>(Pending{std::move(done), Clock::now() + limit_});
    waiting_.push_back(pending);
    if (!deadline_.isActive()) watchNextDeadline();
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;  // the deadline answers
    shared_->jobs.push_back({std::move(job), std::move(pending)});
    shared_->wake.notify_all();
}

// Every job has the same limit, so deadlines come in the order of submission.
void OfficeWorker::answerLate() {
    const Clock::time_point now = Clock::now();
    while (!waiting_.empty() && waiting_.front()->deadline <= now) {
        waiting_.front()->answer(platform::linux::DdeAnswer::Busy);
        waiting_.pop_front();
    }
    watchNextDeadline();
}

void OfficeWorker::watchNextDeadline() {
    while (!waiting_.empty() && waiting_.front()->answered) waiting_.pop_front();
    if (waiting_.empty()) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(waiting_.front()->deadline - Clock::now());
    deadline_.start(std::max(left, std::chrono::milliseconds(0)));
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
