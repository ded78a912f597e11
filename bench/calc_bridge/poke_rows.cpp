// Pokes rows into "Excel" through the DDE client, as the plug-in does for each record (a
// link set-up on the workbook topic, then a poke of the record with its date and time),
// and prints the time per row, with the parts it is made of. Run by run.py against
// orvo-calc-bridge; works against any "Excel" that serves the topic.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/linux/dbus_dde_client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string rowItem(int row) {
    const std::string r = std::to_string(row);
    return "R" + r + "C1:R" + r + "C3";
}

struct Timing {
    double mean = -1, median = 0, p99 = 0;  // microseconds; mean < 0 when a step failed
};

Timing timeSteps(int count, const std::function<bool()>& step) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!step()) return {};
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    Timing timing;
    timing.mean = std::accumulate(times.begin(), times.end(), 0.0) / count;
    std::sort(times.begin(), times.end());
    timing.median = times[times.size() / 2];
    timing.p99 = times[times.size() * 99 / 100];
    return timing;
}

void print(const char* what, const Timing& timing) {
    std::printf("  %-44s mean %5.0f us, median %5.0f us, 99%% under %5.0f us\n", what, timing.mean,
                timing.median, timing.p99);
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
    orvo::platform::linux::DbusDdeClient client;
    int nextRow = 1;
    auto poke = [&] {
        const int row = nextRow++;
        return client.pokeNow(rowItem(row), std::to_string(row) + "\t01/05/26\t12:34:56") ==
               orvo::platform::DdeOutcome::Accepted;
    };
    auto setUp = [&] {
        return client.initiateNow("Excel", topic) == orvo::platform::DdeOutcome::Accepted;
    };
    auto record = [&] { return setUp() && poke(); };
    timeSteps(50, record);  // warm-up: connections, look-ups, caches

    const Timing perRow = timeSteps(rows, record);
    const Timing perSetUp = timeSteps(rows, setUp);
    const Timing perPoke = timeSteps(rows, poke);
    const Timing perBusTrip = timeSteps(rows, [&] {
        return client.initiateNow("Excel", "System") == orvo::platform::DdeOutcome::Accepted;
    });
    if (perRow.mean < 0 || perSetUp.mean < 0 || perPoke.mean < 0 || perBusTrip.mean < 0) {
        std::fprintf(stderr, "orvo_calc_bridge_bench: a call failed\n");
        return 1;
    }
    std::printf("%d rows through the bridge:\n", rows);
    print("row (link set-up and poke, as the plug-in)", perRow);
    print("link set-up on the workbook topic", perSetUp);
    print("poke of one row", perPoke);
    print("bus round trip (\"System\", no LibreOffice)", perBusTrip);
    return 0;
}
