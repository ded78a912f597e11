// The journal's cost per record on the real Linux files (a drive root in $TMPDIR), and the
// delivery's per-record work with the journal on disk, against a DDE client that takes
// every call at once: what is measured is the plug-in's own work and its file writes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "answering_excel.h"
#include "core/f_main.h"
#include "excel/dde_link.h"
#include "excel/delivery.h"
#include "excel/excel_target.h"
#include "excel/history.h"
#include "excel/journal.h"
#include "excel/record_poke.h"
#include "fakes/fake_platform.h"
#include "platform/linux/linux_files.h"
#include "temp_drive.h"

namespace {

using namespace orvo;

const char* const kConfigFolder = "C:\\CFG";

bool trustAll(const excel::KeptRecord&) {
    return true;
}

// A record as reception builds it in English: 32 bytes of text, the date and the time.
excel::KeptRecord sampleRecord(const std::string& topic, const std::string& macro = {}) {
    return {excel::KeptRecord::Kind::Poke,
            topic,
            "12345",
            "1",
            "00000000000000000000000000000123\t2026-12-13\t12:00:00",
            {"R12345C1:R12345C3"},
            macro,
            "2026-12-13 12:00:00"};
}

// A journal of its own, opened empty on a fresh drive.
class JournalOnDisk {
  public:
    JournalOnDisk() {
        journal.open(trustAll, [](const excel::Journal::Waiting&) {});
    }

    bench::TempDrive drive{"orvo-journal"};
    platform::linux::LinuxFiles files{drive.root()};
    fakes::CallLog log;
    fakes::FakeProcess process{log};
    excel::Journal journal{files, process, [] { return std::string(kConfigFolder); }};
};

std::string noEntries() {
    return {};
}

// Argument: the steps of a record's way through the journal, as the delivery takes them
// while the sheet answers at once: 0 its entry appended; 1 and its answer entry written;
// 2 and the compaction check, which cuts the file each time it passes 64 KiB.
void BM_JournalPerRecord(benchmark::State& state) {
    JournalOnDisk disk;
    const excel::KeptRecord record = sampleRecord("Excel|[Book.xlsx]Sheet1");
    const int steps = static_cast<int>(state.range(0));
    std::uint64_t number = 0;
    for (auto _ : state) {
        const std::size_t bytes = disk.journal.append(++number, record);
        if (steps >= 1) {
            disk.journal.answered(number, bytes);
            disk.journal.flush();
        }
        if (steps >= 2) disk.journal.compact(false, noEntries);
        if (steps < 2 && number % 4096 == 0) {
            state.PauseTiming();  // keeps the file as small as the steady state does
            disk.journal.compact(false, noEntries);
            state.ResumeTiming();
        }
    }
    if (disk.journal.faulty()) state.SkipWithError(disk.journal.fault().c_str());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JournalPerRecord)->ArgName("steps")->DenseRange(0, 2);

// The history's cost per delivered record on the real files: appended in batches, one each
// 1,000 records (a busy monitor tick), the files taking turns past a bound of 4 MiB, reached
// within the run.
void BM_HistoryPerRecord(benchmark::State& state) {
    bench::TempDrive drive{"orvo-history"};
    platform::linux::LinuxFiles files{drive.root()};
    files.createFolder(kConfigFolder);
    fakes::CallLog log;
    fakes::FakeProcess process{log};
    excel::History history{files, process, [] { return std::string(kConfigFolder); },
                           std::uint64_t{4} << 20};
    const excel::KeptRecord record = sampleRecord("Excel|[Book.xlsx]Sheet1", "[RUN(\"Totals\")]");
    std::uint64_t count = 0;
    for (auto _ : state) {
        history.add(record);
        if (++count % 1000 == 0) history.flush();
    }
    if (!process.reported.empty()) state.SkipWithError(process.reported.front().c_str());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryPerRecord);

// What the list's page and SendAgain cost on a nearly full history (320,000 records, 56 MiB):
// both files read and every record parsed, on the window's thread.
void BM_HistoryReadWhole(benchmark::State& state) {
    bench::TempDrive drive{"orvo-history"};
    platform::linux::LinuxFiles files{drive.root()};
    files.createFolder(kConfigFolder);
    fakes::CallLog log;
    fakes::FakeProcess process{log};
    excel::History history{files, process, [] { return std::string(kConfigFolder); }};
    const excel::KeptRecord record = sampleRecord("Excel|[Book.xlsx]Sheet1", "[RUN(\"Totals\")]");
    for (int i = 0; i < 320000; ++i) history.add(record);
    history.flush();
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        history.visit([&records](excel::DeliveredRecord&&) { ++records; });
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_HistoryReadWhole)->Unit(benchmark::kMillisecond);

// The cut alone: the file emptied once it passed 64 KiB with nothing waiting.
void BM_JournalCut(benchmark::State& state) {
    JournalOnDisk disk;
    const excel::KeptRecord record = sampleRecord("Excel|[Book.xlsx]Sheet1");
    std::uint64_t number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t written = 0; written < (std::size_t{64} << 10);) {
            const std::size_t bytes = disk.journal.append(++number, record);
            disk.journal.answered(number, bytes);
            written += bytes;
        }
        disk.journal.flush();
        state.ResumeTiming();
        disk.journal.compact(false, noEntries);
    }
    if (disk.journal.faulty()) state.SkipWithError(disk.journal.fault().c_str());
}
BENCHMARK(BM_JournalCut)->Unit(benchmark::kMicrosecond);

// The rewrite with the entries of the records still waiting (the argument: how many),
// as the delivery makes them; the file is replaced and made durable.
void BM_JournalRewrite(benchmark::State& state) {
    JournalOnDisk disk;
    const std::vector<excel::KeptRecord> live(static_cast<std::size_t>(state.range(0)),
                                              sampleRecord("Excel|[Book.xlsx]Sheet1"));
    const auto liveEntries = [&live] {
        std::string entries;
        for (std::size_t i = 0; i < live.size(); ++i)
            entries += excel::Journal::entryOf(i + 1, live[i]);
        return entries;
    };
    for (auto _ : state) {
        if (!disk.journal.rewrite(liveEntries)) state.SkipWithError(disk.journal.fault().c_str());
    }
    state.counters["per live record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JournalRewrite)
    ->ArgName("waiting")
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// The sync timer's work: one record appended, then made durable.
void BM_JournalSync(benchmark::State& state) {
    JournalOnDisk disk;
    const excel::KeptRecord record = sampleRecord("Excel|[Book.xlsx]Sheet1");
    std::uint64_t number = 0;
    for (auto _ : state) {
        disk.journal.append(++number, record);
        disk.journal.sync();
    }
    if (disk.journal.faulty()) state.SkipWithError(disk.journal.fault().c_str());
}
BENCHMARK(BM_JournalSync)->Unit(benchmark::kMicrosecond);

// The plug-in's Excel side on a drive of its own, with a client that answers at once.
class ExcelSideOnDisk {
  public:
    explicit ExcelSideOnDisk(int language) {
        form.INP_XLS_DIR.setText("C:\\Data\\[Book.xlsx]Sheet1");
        form.SW_LANGUE.select(language);
    }

    bench::TempDrive drive{"orvo-delivery"};
    platform::linux::LinuxFiles files{drive.root()};
    fakes::CallLog log;
    fakes::FakeProcess process{log};
    F_MAIN form;
    bench::AnsweringExcel client;
    excel::DdeLink link{form.TXT_DDE, client};
};

// Arguments: the language option (0 "All": four pokes, 1 English: one); 1 when a macro
// follows each record (the record and its macro go as one unit).
void BM_DeliveryPerRecord(benchmark::State& state) {
    ExcelSideOnDisk side(static_cast<int>(state.range(0)));
    excel::Journal journal(side.files, side.process, [] { return std::string(kConfigFolder); });
    excel::Delivery delivery(side.form, side.link, journal, side.process,
                             side.form.TIM_JOURNAL_SYNC);
    delivery.loadWaiting(trustAll);
    excel::RecordPoke poke(side.form, delivery, side.process);
    const std::string row = "12345", column = "1", record = "000000000000000000000000000123";
    const std::string macro = state.range(1) ? "[RUN(\"Macro1\")]" : "";
    for (auto _ : state) {
        poke.POKE_RECORD(row, column, record, macro);
        side.log.clear();
    }
    if (delivery.waiting() != 0 || journal.faulty()) state.SkipWithError("records wait");
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeliveryPerRecord)->ArgNames({"language", "macro"})->ArgsProduct({{0, 1}, {0, 1}});

// A start with `count` records left waiting in the journal by an earlier run: the journal
// read, every record delivered once the monitor sees the sheet, the journal cut. The sheet
// answers at once, so this is the plug-in's side of a replay. Past the memory's window
// (about 35,000 of these) the records wait in the journal alone and are read back from it
// as their turn comes.
void BM_Replay(benchmark::State& state) {
    ExcelSideOnDisk side(1);
    const std::string topic = excel::workbookLinkTopic(side.form);
    std::string entries;
    for (std::uint64_t number = 1; number <= static_cast<std::uint64_t>(state.range(0)); ++number)
        entries += excel::Journal::entryOf(number, sampleRecord(topic));
    const auto folder = side.drive.root() / "drive_c" / "CFG";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(folder / "DDE_Journal.txt", std::ios::binary | std::ios::trunc) << entries;
        state.ResumeTiming();
        excel::Journal journal(side.files, side.process, [] { return std::string(kConfigFolder); });
        excel::Delivery delivery(side.form, side.link, journal, side.process,
                                 side.form.TIM_JOURNAL_SYNC);
        delivery.loadWaiting(trustAll);
        delivery.monitorAnswered(platform::DdeOutcome::Accepted);
        if (delivery.waiting() != 0) state.SkipWithError("records still wait");
        if (std::filesystem::exists(folder / excel::Journal::kSetAsideName))
            state.SkipWithError("records were set aside");
    }
    state.counters["per record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Replay)->ArgName("records")->Arg(10000)->Arg(60000)->Arg(150000)->Unit(
    benchmark::kMillisecond);

}  // namespace
