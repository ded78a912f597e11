// Pokes rows into "Excel" through the DDE client, as the plug-in does for each record (a
// link set-up on the workbook topic, then a poke of the record with its date and time),
// and prints the time per row, with the parts it is made of. Run by run.py against
// orvo-calc-bridge; works against any "Excel" that serves the topic.

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/linux/dbus_dde_client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string rowItem(int row) {
    const std::string r = std::to_string(row);
    return "R" + r + "C1:R" + r + "C3";
}

// Microseconds per step over `count` steps; negative when a step failed.
double timePerStep(int count, const std::function<bool(int)>& step) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!step(i)) return -1;
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvo_calc_bridge_bench TOPIC ROWS\n");
        return 2;
    }
    const std::string topic = argv[1];
    const int rows = std::atoi(argv[2]);
    orvo::platform::DbusDdeClient client;
    int nextRow = 1;
    auto record = [&](int) {
        const int row = nextRow++;
        return client.initiate("Excel", topic) &&
               client.poke(rowItem(row), std::to_string(row) + "\t01/05/26\t12:34:56");
    };
    auto pokeOnly = [&](int) {
        const int row = nextRow++;
        return client.poke(rowItem(row), std::to_string(row) + "\t01/05/26\t12:34:56");
    };
    timePerStep(50, record);  // warm-up: connections, look-ups, caches

    const double perRow = timePerStep(rows, record);
    const double perSystem =
        timePerStep(rows, [&](int) { return client.initiate("Excel", "System"); });
    const double perSetUp = timePerStep(rows, [&](int) { return client.initiate("Excel", topic); });
    const double perPoke = timePerStep(rows, pokeOnly);
    if (perRow < 0 || perSystem < 0 || perSetUp < 0 || perPoke < 0) {
        std::fprintf(stderr, "orvo_calc_bridge_bench: a call failed\n");
        return 1;
    }
    std::printf("%d rows: %.0f us per row (link set-up and poke, as the plug-in does)\n", rows,
                perRow);
    std::printf(
        "  parts: %.0f us link set-up, %.0f us poke; a bus round trip alone "
        "(Initiate \"System\", answered without LibreOffice): %.0f us\n",
        perSetUp, perPoke, perSystem);
    return 0;
}
