// The bad-version report of the largest kind, built from a rejected record of the longest
// length taken and shown in the Qt window's notice (offscreen), then closed: the window
// does this while the host goes on sending, so it must take far less than the 250 ms in
// which the window answers.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <string>

#include "core/f_main.h"
#include "link/reception_step.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_window_services.h"

namespace {

using namespace orvo;

QMessageBox* shownNotice() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
    }
    return nullptr;
}

void BM_LargestReportBuiltAndShown(benchmark::State& state) {
    F_MAIN form;
    platform::qt::MainWindowView view(form);
    platform::qt::QtWindowServices window(view);
    // Every code of three digits: the longest code line.
    const std::string record(link::ReceptionStep::kMaxRecordBytes, '\xFF');
    std::size_t reportBytes = 0;
    for (auto _ : state) {
        const std::string report = link::badVersionReport(record);
        reportBytes = report.size();
        window.showNotice(report, link::kBadVersionTitle, platform::MessageIcon::Critical, {});
        QMessageBox* notice = shownNotice();
        if (notice == nullptr) {
            state.SkipWithError("no notice shown");
            break;
        }
        QCoreApplication::processEvents();  // laid out and painted
        notice->button(QMessageBox::Ok)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["report bytes"] = static_cast<double>(reportBytes);
}
BENCHMARK(BM_LargestReportBuiltAndShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
