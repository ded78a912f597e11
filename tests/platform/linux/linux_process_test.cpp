/*
 * Tests the Linux process layer: the single-copy lock, its default path, the command line built
 * from the arguments, and ending at once. For the lock, each Copy starts a separate probe that
 * joins the lock file and prints whether another copy was running; the other checks run
 * in-process. Copy's constructor blocks until the probe prints that line, end closes the probe's
 * standard input so it leaves normally, and crash kills it. The lock checks rely on each Copy
 * having printed its line before the next starts.
 */
#include "platform/linux/linux_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <memory>

namespace orvo::platform::linux {
namespace {

namespace fs = std::filesystem;

// A copy of the program, holding the lock until it is told to end or killed.
class Copy {
  public:
    // Waits up to ten seconds for the probe's first line; if none comes, line_ stays empty and the
    // test's comparison fails instead of hanging.
    explicit Copy(const QString& lockFile) {
        process_.start(QStringLiteral(ORVO_PROCESS_PROBE), {QStringLiteral("hold"), lockFile});
        if (process_.waitForReadyRead(10000)) line_ = process_.readLine().trimmed().toStdString();
    }
    // Ending in the destructor means a copy a test leaves running is still stopped; on a probe
    // already finished, the wait returns at once.
    ~Copy() { end(); }
    // "other 1" when another copy was running as this one started.
    const std::string& startLine() const { return line_; }
    void end() {
        // End of input is what tells the probe in hold mode to leave. Waiting for it to finish
        // makes its release of the lock visible before the next copy starts.
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    void crash() {
        // The lock must then be released by the system alone, since no cleanup of the probe runs.
        process_.kill();  // SIGKILL: no code of the copy runs any more
        process_.waitForFinished(10000);
    }

  private:
    QProcess process_;
    std::string line_;
};

class InstanceLockTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    // A fresh temporary folder per test keeps copies of other tests, or a running program, off
    // this lock file.
    QString lockFile = folder.filePath(QStringLiteral("orvo-dde-excel.lock"));
};

TEST_F(InstanceLockTest, ACopySeesTheCopiesRunningBeforeIt) {
    Copy first(lockFile);
    EXPECT_EQ(first.startLine(), "other 0");
    Copy second(lockFile);
    EXPECT_EQ(second.startLine(), "other 1");
    first.end();
    // The first has ended, but the second still holds the lock, so the third still sees another
    // copy.
    Copy third(lockFile);  // the second still runs
    EXPECT_EQ(third.startLine(), "other 1");
    second.end();
    third.end();
    Copy fourth(lockFile);
    EXPECT_EQ(fourth.startLine(), "other 0");
    // Masking with perms::all leaves out the set-id and sticky bits, so only the owner read and
    // write bits may remain.
    EXPECT_EQ(fs::status(lockFile.toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(InstanceLockTest, ACrashedCopyLeavesNoLockBehind) {
    auto crashed = std::make_unique<Copy>(lockFile);
    ASSERT_EQ(crashed->startLine(), "other 0");
    // SIGKILL runs no code of the probe, so the next copy seeing none shows the lock does not rest
    // on the holder's own cleanup.
    crashed->crash();
    Copy next(lockFile);
    EXPECT_EQ(next.startLine(), "other 0");
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const fs::path target = folder.filePath(QStringLiteral("elsewhere")).toStdString();
    // The link points at a path that does not exist; the last check shows that joining neither
    // followed it nor created the target.
    fs::create_symlink(target, lockFile.toStdString());
    testing::internal::CaptureStderr();
    InstanceLock lock(lockFile.toStdString());
    EXPECT_FALSE(lock.join());
    EXPECT_FALSE(lock.joined());
    const std::string message = testing::internal::GetCapturedStderr();
    // rfind from position 0 tests that the message starts with the program's short name followed
    // by the fixed words.
    EXPECT_EQ(message.rfind(std::string(program_invocation_short_name) + ": lock file ", 0), 0u)
        << message;
    EXPECT_NE(message.find("single-copy check is skipped"), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
}

TEST(InstanceLockPathTest, LivesInTheRuntimeFolderOrElseInTmpPerUser) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied at once because a later setenv may invalidate the pointer getenv
    // returned.
    const std::string saved = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(InstanceLock::defaultPath(), "/run/user/1000/orvo-dde-excel.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the file goes to /tmp with the effective user id in its name, so
    // each user gets a lock of their own.
    EXPECT_EQ(InstanceLock::defaultPath(),
              "/tmp/orvo-dde-excel-" + std::to_string(::geteuid()) + ".lock");
    if (runtime) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(LinuxProcessTest, TheCommandLineIsTheArgumentsJoinedByBlanks) {
    QTemporaryDir folder;
    const std::string lockFile = folder.filePath(QStringLiteral("lock")).toStdString();
    const char* none[] = {"orvo-dde-excel"};
    // The program name in argv[0] is never part of the command line, so with nothing else it is
    // empty.
    EXPECT_EQ(LinuxProcess(1, none, lockFile).commandLine(), "");
    const char* named[] = {"orvo-dde-excel", "-x", "/#", "Line", "2", "#", "-y"};
    EXPECT_EQ(LinuxProcess(7, named, lockFile).commandLine(), "-x /# Line 2 # -y");
    // Characters beyond ASCII depend on the locale: TheCommandLineIsDecodedFromTheLocale.
}

// The command line comes in the locale's encoding and goes on in Windows-1252; what that
// cannot represent becomes the substitute character, which no instance name may hold.
TEST(LinuxProcessTest, TheCommandLineIsDecodedFromTheLocale) {
    QTemporaryDir folder;
    const std::string lockFile = folder.filePath(QStringLiteral("lock")).toStdString();
    // setlocale returns static storage that the next call may overwrite, hence the copy before the
    // locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const struct {
        const char* locale;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"C.UTF-8", "/#Ligne\xC3\xA9#", "/#Ligne\xE9#"},
        {"C.UTF-8", "/#\xC5\x92uvre \xE2\x82\xAC#",
         "/#\x8C"
         "uvre \x80#"},
        {"C.UTF-8", "/#\xD0\x9B\xD0\xB8#", "/#\x1A\x1A#"},
        {"C.UTF-8", "/#Lign\xE9#", "/#Lign\x1A#"},  // not UTF-8
        {"C", "/#Lign\xE9#", "/#Lign\xE9#"},        // no encoding: bytes as they are
    };
    for (const auto& [locale, argument, expected] : cases) {
        // Stops the test when a locale is not installed, rather than checking a decoding made
        // under the wrong one.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        const char* argv[] = {"orvo-dde-excel", argument};
        EXPECT_EQ(LinuxProcess(2, argv, lockFile).commandLine(), expected) << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(LinuxProcessTest, EndNowDeliversBufferedOutputAndTheStatus) {
    QProcess probe;
    probe.start(QStringLiteral(ORVO_PROCESS_PROBE),
                {QStringLiteral("end"), QStringLiteral("3"), QStringLiteral("bye")});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 3);
    // The probe writes the text once through std::cout and once through stdio; "byebye" with
    // status 3 shows endNow flushed both buffers before ending.
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "byebye");
}

}  // namespace
}  // namespace orvo::platform::linux
