// One tick of the connection monitor with the workbook in a large folder, on the real
// Linux files: the idle plug-in runs it every 1.5 s. Excel answers every call at once,
// so the figure is the cost of the file checks.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "answering_excel.h"
#include "core/f_main.h"
#include "excel/connection_monitor.h"
#include "excel/dde_link.h"
#include "excel/delivery.h"
#include "fakes/fake_platform.h"
#include "platform/linux/linux_files.h"
#include "temp_drive.h"

namespace {

using namespace orvo;
namespace fs = std::filesystem;

// A drive root whose C:\Data holds `count` files, Book.xlsx among them.
class LargeFolder {
  public:
    explicit LargeFolder(long count) {
        const fs::path data = drive_.root() / "drive_c" / "Data";
        fs::create_directories(data);
        for (long i = 1; i < count; ++i) std::ofstream(data / ("log" + std::to_string(i) + ".csv"));
        std::ofstream(data / "Book.xlsx");
    }
    const fs::path& root() const { return drive_.root(); }

  private:
    bench::TempDrive drive_{"orvo-monitor"};
};

// Arguments: the files in the folder; the workbook name as typed (0 as the folder spells
// it, 1 in another case, 2 a name that is not there).
void BM_MonitorTick(benchmark::State& state) {
    const LargeFolder folder(state.range(0));
    const char* typed[] = {"Book.xlsx", "BOOK.XLSX", "Missing.xlsx"};
    const std::string workbook = typed[state.range(1)];
    F_MAIN form;
    form.INP_EXCEL_PATH.setTag("C:\\Data\\");
    form.INP_EXCEL_NAME.setTag(workbook);
    form.INP_XLS_DIR.setText("C:\\Data\\[" + workbook + "]Sheet1");
    bench::AnsweringExcel client;
    excel::DdeLink link(form.TXT_DDE, client);
    platform::linux::LinuxFiles files(folder.root());
    fakes::CallLog log;
    fakes::FakeProcess process(log);
    excel::Journal journal(files, process, [] { return std::string("C:\\CFG"); });
    excel::Delivery delivery(form, link, journal, process, form.TIM_JOURNAL_SYNC);
    excel::ConnectionMonitor monitor(form, link, delivery, files);
    for (auto _ : state) form.TIM_DDE_CONNECT.tick();
    const char* expected = state.range(1) == 2 ? "File Name Error" : "CONNECT";
    if (form.AFF_DDE_STATUS.caption() != expected) state.SkipWithError("unexpected outcome");
}
BENCHMARK(BM_MonitorTick)
    ->ArgNames({"files", "name"})
    ->ArgsProduct({{1000, 50000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
