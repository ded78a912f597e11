#include "bus_thread.h"

#include <QMetaObject>

namespace orvo::testing {

BusThread::BusThread() : context_(std::make_unique<QObject>()) {
    static std::atomic<int> count = 0;
    name_ = QStringLiteral("bus-thread-%1").arg(++count);
    thread_.start();
    context_->moveToThread(&thread_);
    run([this] { QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_); });
}

BusThread::~BusThread() {
    run([this] { QDBusConnection::disconnectFromBus(name_); });
    thread_.quit();
    thread_.wait();
}

void BusThread::run(const std::function<void()>& work) {
    QMetaObject::invokeMethod(context_.get(), work, Qt::BlockingQueuedConnection);
}

ThreadedServer::ThreadedServer(std::string_view application, platform::linux::DdeHandler& handler)
    : thread_(std::make_unique<BusThread>()) {
    thread_->run([&] {
        server_ =
            std::make_unique<platform::linux::DbusDdeServer>(thread_->bus(), application, handler);
        started_ = server_->start();
    });
}

bool ThreadedServer::ownsName() {
    bool owns = false;
    thread_->run([&] { owns = server_ && server_->ownsName(); });
    return owns;
}

void ThreadedServer::stop() {
    // The connection goes first, without the server leaving the bus name: the bus takes
    // the name back as it does from a program that ends.
    thread_.reset();
    server_.reset();
}

}  // namespace orvo::testing
