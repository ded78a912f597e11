#pragma once
// The Excel side wired to the fake platform, with a workbook target that tests can serve.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

// The fake files on a disk that may be nearly full: while it is, a held file's replace,
// which writes the whole file anew beside the old one, fails as on a full disk, while the
// small appends go on. With a capacity, a held file's writes fail as on a full disk once
// they would make it larger than that; `failedWrites` counts them.
class NearlyFullDisk : public platform::Files {
  public:
    explicit NearlyFullDisk(fakes::FakeFiles& files) : files_(files) {}

    bool nearlyFull = false;
    std::optional<std::uint64_t> capacity;
    int failedWrites = 0;

    bool fileExists(const std::string& path) const override { return files_.fileExists(path); }
    std::optional<bool> holdsOrdinaryFiles(const std::string& folder) const override {
        return files_.holdsOrdinaryFiles(folder);
    }
    std::optional<std::string> findOrdinaryFile(const std::string& folder,
                                                const std::string& name) const override {
        return files_.findOrdinaryFile(folder, name);
    }
    bool createFolder(const std::string& path) override { return files_.createFolder(path); }
    bool removeFile(const std::string& path) override { return files_.removeFile(path); }
    std::optional<std::string> readFile(const std::string& path) const override {
        return files_.readFile(path);
    }
    bool replaceFile(const std::string& path, std::string_view content) override {
        return files_.replaceFile(path, content);
    }
    bool overwriteFile(const std::string& path, std::string_view content) override {
        return files_.overwriteFile(path, content);
    }
    bool appendFile(const std::string& path, std::string_view content) override {
        return files_.appendFile(path, content);
    }
    std::unique_ptr<platform::HeldFile> holdFile(const std::string& path) override {
        std::unique_ptr<platform::HeldFile> held = files_.holdFile(path);
        if (!held) return nullptr;
        return std::make_unique<Held>(*this, std::move(held));
    }

  private:
    class Held final : public platform::HeldFile {
      public:
        Held(NearlyFullDisk& disk, std::unique_ptr<platform::HeldFile> file)
            : disk_(disk), file_(std::move(file)) {}
        std::optional<std::string> read(std::uint64_t offset, std::size_t count) override {
            return file_->read(offset, count);
        }
        bool append(std::string_view bytes) override {
            if (!fits(file_->size() + bytes.size())) return full();
            return result(file_->append(bytes));
        }
        bool sync() override { return result(file_->sync()); }
        bool clear() override { return result(file_->clear()); }
        bool replace(std::string_view content) override {
            // The new content is written beside the old one before it takes its place.
            if (!disk_.nearlyFull && fits(file_->size() + content.size()))
                return result(file_->replace(content));
            return full();
        }
        std::uint64_t size() const override { return file_->size(); }
        std::optional<std::uint64_t> spaceLeft() const override { return file_->spaceLeft(); }
        std::string lastError() const override { return error_; }

      private:
        bool fits(std::uint64_t bytes) const { return !disk_.capacity || bytes <= *disk_.capacity; }
        bool full() {
            ++disk_.failedWrites;
            error_ = "No space left on device";
            return false;
        }
        bool result(bool ok) {
            if (!ok) error_ = file_->lastError();
            return ok;
        }
        NearlyFullDisk& disk_;
        std::unique_ptr<platform::HeldFile> file_;
        std::string error_;
    };

    fakes::FakeFiles& files_;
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
    NearlyFullDisk disk{fake.files};
    platform::Platform services{fake.TCPIP, fake.TCPIPLISTEN, fake.excel, fake.ddeSource,
                                fake.shell, fake.window,      disk,       fake.process};
    int saves = 0;
    static constexpr const char* kConfigFolder = "C:\\Glimmerstation.CFG";
    static constexpr const char* kJournal = "C:\\Glimmerstation.CFG\\DDE_Journal.txt";
    static constexpr const char* kSetAside = "C:\\Glimmerstation.CFG\\DDE_SetAside.txt";
    excel::ExcelSide excel{form, services, [this] { ++saves; },
                           [] { return std::string(kConfigFolder); }};
    std::vector<std::string> rowChanges;

    // Aims the target fields at the test workbook unless asked to keep the design values,
    // and opens the journal of records on their way to the sheet, as start-up does.
    // `journal`: what an earlier run left in the journal; `left`: other files it left, by path.
    explicit ExcelHarness(bool aimAtWorkbook = true, const std::string& journal = {},
                          const std::map<std::string, std::string>& left = {}) {
        form.INP_CUR_ROW.onChange.connect(
            [this] { rowChanges.push_back(form.INP_CUR_ROW.text()); });
        if (aimAtWorkbook) {
            form.INP_EXCEL_PATH.setText(kFolder);
            form.INP_EXCEL_NAME.setText(kWorkbook);
            form.INP_EXCEL_SHEET.setText(kSheet);
        }
        if (!journal.empty()) fake.files.addFile(kJournal, journal);
        for (const auto& [path, content] : left) fake.files.addFile(path, content);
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
