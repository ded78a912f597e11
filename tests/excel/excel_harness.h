#pragma once
// The Excel side wired to the fake platform, with a workbook target that tests can serve.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/f_main.h"
#include "excel/excel_side.h"
#include "fakes/fake_platform.h"

namespace orvo::testing {

// Shows a case of a table by its label in failure messages.
template <typename Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

// Names each case of a table after its `label`.
struct NamedByLabel {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.label;
    }
};

struct ExcelHarness {
    static constexpr const char* kFolder = "C:\\Data\\";
    static constexpr const char* kWorkbook = "Log.xls";
    static constexpr const char* kSheet = "Feuil1";
    static constexpr const char* kTopic = "C:\\Data\\[Log.xls]Feuil1";
    // The fake clock reads 2026-03-04 09:05:30; the tests run in the "C" locale.
    static constexpr const char* kDate = "03/04/26";
    static constexpr const char* kTime = "09:05:30";

    fakes::FakePlatform fake;
    F_MAIN form;
    platform::Platform services = fake.platform();
    int saves = 0;
    static constexpr const char* kConfigFolder = "C:\\Glimmerstation.CFG";
    static constexpr const char* kJournal = "C:\\Glimmerstation.CFG\\DDE_Journal.txt";
    static constexpr const char* kSetAside = "C:\\Glimmerstation.CFG\\DDE_SetAside.txt";
    excel::ExcelSide excel{form, services, [this] { ++saves; },
                           [] { return std::string(kConfigFolder); }};
    std::vector<std::string> rowChanges;

    // Aims the target fields at the test workbook unless asked to keep the design values,
    // and opens the journal of records on their way to the sheet, as start-up does.
    // `journal`: what an earlier run left in the journal.
    explicit ExcelHarness(bool aimAtWorkbook = true, const std::string& journal = {}) {
        form.INP_CUR_ROW.onChange.connect(
            [this] { rowChanges.push_back(form.INP_CUR_ROW.text()); });
        if (aimAtWorkbook) {
            form.INP_EXCEL_PATH.setText(kFolder);
            form.INP_EXCEL_NAME.setText(kWorkbook);
            form.INP_EXCEL_SHEET.setText(kSheet);
        }
        if (!journal.empty()) fake.files.addFile(kJournal, journal);
        excel.loadWaitingRecords();
    }

    // The workbook is on disk and open in Excel.
    void serveWorkbook() {
        fake.files.addFile(std::string(kFolder) + kWorkbook, "");
        fake.excel.topics.insert(kTopic);
    }

    std::vector<fakes::FakeSpreadsheet::Poke> acceptedPokes() const {
        std::vector<fakes::FakeSpreadsheet::Poke> accepted;
        for (const auto& poke : fake.excel.pokes) {
            if (poke.accepted) accepted.push_back(poke);
        }
        return accepted;
    }
};

}  // namespace orvo::testing
