// The per-record work of the Excel side: the check value, the range item and POKE_RECORD
// with a DDE client that takes every call at once.

#include <benchmark/benchmark.h>

#include <string>

#include "answering_excel.h"
#include "excel/dde_link.h"
#include "excel/notation.h"
#include "excel/record_poke.h"
#include "fakes/fake_platform.h"
#include "link/frames.h"

namespace {

using namespace orvo;

void BM_CHECK_VALUE(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), '7');
    for (auto _ : state) benchmark::DoNotOptimize(link::CHECK_VALUE(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CHECK_VALUE)->Arg(8)->Arg(32)->Arg(256);

// The range item of one record: three cells (record, date, time) from column 1.
void BM_RangeItem(benchmark::State& state) {
    const excel::Notation english = excel::builtInNotation(excel::language::kEnglish);
    const std::string row = "12345", column = "1";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            excel::rangeItem(english, row, column, excel::lastColumn(column, 2)));
    }
}
BENCHMARK(BM_RangeItem);

// Argument: the language option (0 "All": four pokes, 1 English: one).
void BM_POKE_RECORD(benchmark::State& state) {
    F_MAIN form;
    form.INP_XLS_DIR.setText("C:\\Data\\[Book.xlsx]Sheet1");
    form.SW_LANGUE.select(static_cast<int>(state.range(0)));
    bench::AnsweringExcel client;
    fakes::CallLog log;
    fakes::FakeProcess process(log);
    fakes::FakeFiles files(log);
    excel::DdeLink link(form.TXT_DDE, client);
    excel::Journal journal(files, process, [] { return std::string("C:\\CFG"); });
    excel::Delivery delivery(form, link, journal, process, form.TIM_JOURNAL_SYNC);
    delivery.loadWaiting([](const excel::KeptRecord&) { return true; });
    excel::RecordPoke poke(form, delivery, process);
    const std::string row = "12345", column = "1", record = "000000000000000000000000000123";
    for (auto _ : state) {
        poke.POKE_RECORD(row, column, record);
        log.clear();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_POKE_RECORD)->ArgName("language")->Arg(0)->Arg(1);

}  // namespace
