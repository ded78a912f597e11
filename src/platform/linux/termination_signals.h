#pragma once
// Signals handled on a Qt program's event loop. SIGTERM and SIGINT end the loop, so that
// the program leaves through its normal path (saving, leaving the bus) instead of dying
// where it stands; other signals may run a handler of the program's choosing.

#include <QCoreApplication>
#include <functional>

namespace orvo::platform::linux {

// Makes SIGTERM and SIGINT quit `app`'s event loop.
void quitOnTerminationSignals(QCoreApplication& app);

// Runs `handler` on `app`'s event loop once for each arrival of `signal`.
void runOnSignal(QCoreApplication& app, int signal, std::function<void()> handler);

}  // namespace orvo::platform::linux
