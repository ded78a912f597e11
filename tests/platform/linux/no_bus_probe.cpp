// Runs every DDE operation on the session bus and prints whether each succeeded; the
// no-bus test starts it without a session bus.
#include <QCoreApplication>
#include <iostream>

#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    orvo::platform::linux::DbusDdeClient client;
    std::cout << "initiate "
              << (client.initiateNow("Excel", "System") == orvo::platform::DdeOutcome::Accepted)
              << "\n";
    std::cout << "poke " << (client.pokeNow("R1C1", "x") == orvo::platform::DdeOutcome::Accepted)
              << "\n";
    std::cout << "execute "
              << (client.executeNow("[RUN(\"M\")]") == orvo::platform::DdeOutcome::Accepted)
              << "\n";
    orvo::platform::linux::DbusDdeSource source;
    std::cout << "serve " << source.serve("orvo-dde-excel", "VESTRAL") << "\n";
    std::cout << "initiate "
              << (client.initiateNow("Excel", "System") == orvo::platform::DdeOutcome::Accepted)
              << "\n";
}
