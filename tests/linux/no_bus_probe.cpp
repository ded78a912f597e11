// Runs every DDE operation on the session bus and prints whether each succeeded; the
// no-bus test starts it without a session bus.
#include <QCoreApplication>
#include <iostream>

#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    orvo::platform::DbusDdeClient client;
    std::cout << "initiate " << client.initiate("Excel", "System") << "\n";
    std::cout << "poke " << client.poke("R1C1", "x") << "\n";
    std::cout << "execute " << client.execute("[RUN(\"M\")]") << "\n";
    orvo::platform::DbusDdeSource source;
    std::cout << "serve " << source.serve("orvo-dde-excel", "VESTRAL") << "\n";
    std::cout << "initiate " << client.initiate("Excel", "System") << "\n";
}
