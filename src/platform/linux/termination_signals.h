#pragma once
// SIGTERM and SIGINT end a Qt program's event loop, so that it leaves through its normal
// path (saving, leaving the bus) instead of dying where it stands.

#include <QCoreApplication>

namespace orvo::platform {

// Makes SIGTERM and SIGINT quit `app`'s event loop.
void quitOnTerminationSignals(QCoreApplication& app);

}  // namespace orvo::platform
