// The log on real files through the Linux file adapter: the files are their owner's alone
// whatever the umask, rotation keeps a few bounded files, and a link planted at the log's
// place is never written through.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/log.h"
#include "platform/linux/linux_files.h"

namespace orvo::platform::linux {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary; a missing file gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LinuxLogTest : public ::testing::Test {
  protected:
    // The umask is 0 for the test and the old one is kept, so the 0600 mode of the log files must
    // come from the code and not the mask.
    LinuxLogTest() : root_(makeRoot()), files_(root_), oldMask_(::umask(0)) {}
    ~LinuxLogTest() override {
        ::umask(oldMask_);
        fs::remove_all(root_);
    }

    static fs::path makeRoot() {
        std::string pattern = (fs::temp_directory_path() / "orvo-log-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    fs::path folder() const { return root_ / "drive_c/Glimmerstation.CFG_Line2"; }
    // A fixed clock for the log; tm counts years from 1900 and months from zero.
    static std::tm noon() {
        std::tm time{};
        time.tm_year = 126;
        time.tm_mon = 2;
        time.tm_mday = 4;
        time.tm_hour = 12;
        return time;
    }

    fs::path root_;
    LinuxFiles files_;
    mode_t oldMask_;
};

TEST_F(LinuxLogTest, RotatedFilesAreTheOwnersAloneAndBounded) {
    constexpr std::uint64_t kFileBytes = 2048;
    // fileBytes caps each log file, and 200 lines of about fifty bytes each fill 2048 bytes
    // several times over, so rotation has to run.
    log::Log programLog(files_, noon, log::kLinuxText, log::Limits{.fileBytes = kFileBytes});
    programLog.add("orvo-dde-excel starts, instance Ligne\xE9");
    // openIn takes a Windows path, which files_ maps to folder().
    programLog.openIn("C:\\Glimmerstation.CFG_Line2");
    for (int i = 0; i < 200; ++i)
        programLog.add("Host connected from 192.168.1." + std::to_string(i));

    const fs::path log = folder() / "orvo-dde-excel.log";
    for (const fs::path& path :
         {log, fs::path(log.string() + ".1"), fs::path(log.string() + ".2")}) {
        SCOPED_TRACE(path.string());
        struct stat status {};
        // lstat, so a link at a log's place could not pass as a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u) << "with the umask at 0";
        EXPECT_LE(static_cast<std::uint64_t>(status.st_size), kFileBytes);
    }
    // Only the current file and two older ones are kept.
    EXPECT_FALSE(fs::exists(log.string() + ".3"));
    const std::string newest = contentOf(log);
    // The newest file must end with the last line added, stamped with the fixed clock.
    EXPECT_TRUE(newest.ends_with("2026-03-04 12:00:00 Host connected from 192.168.1.199\n"))
        << newest;
}

TEST_F(LinuxLogTest, TextIsUtf8WithOneLinePerEvent) {
    log::Log programLog(files_, noon, log::kLinuxText);
    programLog.openIn("C:\\Glimmerstation.CFG_Line2");
    programLog.add("instance Ligne\xE9");
    // An embedded newline is written as a backslash and n, keeping one line per event.
    programLog.add("a\nb");
    EXPECT_EQ(contentOf(folder() / "orvo-dde-excel.log"),
              "2026-03-04 12:00:00 instance Ligne\xC3\xA9\n2026-03-04 12:00:00 a\\nb\n");
}

TEST_F(LinuxLogTest, ALinkAtTheLogsPlaceIsNotWrittenThroughAndTheFailureIsTold) {
    fs::create_directories(folder());
    const fs::path target = root_ / "elsewhere";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, folder() / "orvo-dde-excel.log");
    log::Log programLog(files_, noon, log::kLinuxText);
    int told = 0;
    // onWriteFailing is counted so the test can check it is called once, even though both adds
    // fail.
    programLog.onWriteFailing = [&told](const std::string&) { ++told; };
    programLog.openIn("C:\\Glimmerstation.CFG_Line2");
    programLog.add("first");
    programLog.add("second");
    EXPECT_EQ(contentOf(target), "untouched");
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace orvo::platform::linux
