// The reception step alone on one core, beside a floor: a plain scan for the terminator
// over the same bytes. The step runs through the fake platform's data socket with
// spreadsheet calls that only count the records.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "link/reception_step.h"

namespace {

using namespace orvo;

constexpr std::size_t kStreamBytes = 256 * 1024;  // received per iteration
constexpr std::size_t kLongestCut = 2920;         // reads cut at random: 1 to two segments

struct Stream {
    std::string bytes;
    std::vector<std::string> reads;
    std::size_t frames = 0;
};

// Frames whose record texts are `textSize` digits; with prefixes, a command prefix stands
// in the middle of every text (deleted before the check, so the frames stay good).
Stream makeStream(std::size_t textSize, bool prefixes, bool cutAtRandom) {
    Stream stream;
    while (stream.bytes.size() < kStreamBytes) {
        std::string text = std::to_string(stream.frames);
        text.insert(0, textSize > text.size() ? textSize - text.size() : 0, '0');
        std::string frame = link::recordFrame(text);
        if (prefixes) frame.insert(textSize / 2, link::COMMAND_PREFIX);
        stream.bytes += frame;
        ++stream.frames;
    }
    if (!cutAtRandom) {
        stream.reads = {stream.bytes};
        return stream;
    }
    std::mt19937 random(20296);
    std::uniform_int_distribution<std::size_t> length(1, kLongestCut);
    for (std::size_t at = 0; at < stream.bytes.size();) {
        const std::size_t n = std::min(length(random), stream.bytes.size() - at);
        stream.reads.push_back(stream.bytes.substr(at, n));
        at += n;
    }
    return stream;
}

void setCounters(benchmark::State& state, const Stream& stream) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(stream.frames) * iterations,
                                                    benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(stream.bytes.size()) * iterations / 1e6, benchmark::Counter::kIsRate);
}

// Arguments: record text bytes, command prefixes (0/1), reads cut at random (0/1).
void BM_Reception(benchmark::State& state) {
    const Stream stream = makeStream(static_cast<std::size_t>(state.range(0)), state.range(1) != 0,
                                     state.range(2) != 0);
    fakes::FakePlatform fake;
    fake.TCPIPLISTEN.connected = true;
    F_MAIN form;
    std::size_t records = 0;
    link::ReceptionStep step(form, fake.platform(),
                             {[&records](const std::string&, const std::string&, const auto&,
                                         const std::string&) { ++records; },
                              [](const std::string&) {}, [] {}});
    for (auto _ : state) {
        for (const std::string& read : stream.reads) fake.TCPIPLISTEN.receive(read);
    }
    if (records != stream.frames * state.iterations() || !fake.window.allNotices.empty()) {
        state.SkipWithError("records lost or rejected");
    }
    setCounters(state, stream);
}
BENCHMARK(BM_Reception)
    ->ArgNames({"text", "prefix", "cut"})
    ->ArgsProduct({{8, 32, 256}, {0, 1}, {0, 1}});

// The floor: every terminator of the same bytes found with std::string_view::find.
void BM_TerminatorScanFloor(benchmark::State& state) {
    const Stream stream =
        makeStream(static_cast<std::size_t>(state.range(0)), state.range(1) != 0, false);
    const std::string_view bytes = stream.bytes;
    std::size_t found = 0;
    for (auto _ : state) {
        for (auto at = bytes.find(link::TERMINATOR_TAG); at != std::string_view::npos;
             at = bytes.find(link::TERMINATOR_TAG, at + link::TERMINATOR_TAG.size())) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != stream.frames * state.iterations()) state.SkipWithError("terminators missed");
    setCounters(state, stream);
}
BENCHMARK(BM_TerminatorScanFloor)
    ->ArgNames({"text", "prefix"})
    ->ArgsProduct({{8, 32, 256}, {0, 1}});

}  // namespace
