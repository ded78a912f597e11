/*
 * Turns POSIX signals into calls from the Qt event loop: the handler only writes the signal number
 * as one byte to a pipe, and a QSocketNotifier on the pipe's read end runs the registered function
 * there. The pipe is made with the first registration.
 */
#include "platform/linux/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <map>

namespace orvo::platform::linux {

namespace {

int signalPipe[2] = {-1, -1};
std::map<int, std::function<void()>> handlers;

// Only a write is safe in a signal handler: the event loop reads the pipe.
void onSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void runHandlers() {
    unsigned char byte = 0;
    // Reads until the non-blocking pipe is empty, running the handler once per byte.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        const auto handler = handlers.find(byte);
        if (handler != handlers.end()) handler->second();
    }
}

bool openSignalPipe(QCoreApplication& app) {
    if (signalPipe[0] >= 0) return true;
    // Non-blocking, so a full pipe cannot stall the signal handler.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, runHandlers);
    return true;
}

}  // namespace

void runOnSignal(QCoreApplication& app, int signal, std::function<void()> handler) {
    if (!openSignalPipe(app)) return;
    // Stored before sigaction, so an early signal finds it; registering again replaces it.
    handlers[signal] = std::move(handler);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void quitOnTerminationSignals(QCoreApplication& app) {
    for (int signal : {SIGTERM, SIGINT}) runOnSignal(app, signal, &QCoreApplication::quit);
}

}  // namespace orvo::platform::linux
