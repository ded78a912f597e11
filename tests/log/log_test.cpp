/*
 * Tests the Log: its time stamps, lines held until a folder is known, escaping and cutting of each
 * line, encoding by text format, rotation across numbered files, and the retry and counting of
 * failed writes. Each test uses a FakePlatform whose in-memory files keep contents and record
 * every call. A clock lambda reads the fixture's now, so a test moves time by assigning it. Lines
 * are read back by splitting on CR LF, and an unterminated tail is marked torn. The last test
 * checks that LoggedProcess forwards to the fake process and also writes into the log.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "case_names.h"
#include "fakes/fake_platform.h"
#include "log/logged_process.h"

namespace orvo::log {
namespace {

using Lines = std::vector<std::string>;

const std::string kFolder = "C:\\Glimmerstation.CFG_Line2";
const std::string kPath = kFolder + "\\orvo-dde-excel.log";

// Only the date and clock fields are set; the rest of the struct stays zero.
std::tm at(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 126;  // 2026-03-04
    time.tm_mon = 2;
    time.tm_mday = 4;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// The lines of a file's text, each without its line end.
Lines linesOf(const std::string& text, const std::string& lineEnd = "\r\n") {
    Lines lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find(lineEnd, from);
        // A last piece with no line end is kept with a torn marker, so a half-written line shows
        // up in a comparison instead of vanishing.
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + " <torn>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + lineEnd.size();
    }
    return lines;
}

class LogTest : public testing::Test {
  protected:
    // A file that does not exist reads as no lines.
    Lines fileLines(const std::string& path = kPath) const {
        const auto text = fake.files.content(path);
        return text ? linesOf(*text) : Lines{};
    }
    // Counts every append call on the fake files, failed ones included.
    std::size_t appends() const { return fake.callsStartingWith("files.append").size(); }

    fakes::FakePlatform fake;
    std::tm now = at(9, 5, 30);
    // The lambda captures this, so assigning now changes the time given to the next line added.
    Log log{fake.files, [this] { return now; }, kWindowsText};
};

TEST(TimeStampTest, DateAndTimeArePaddedToTheirWidths) {
    EXPECT_EQ(timeStamp(at(9, 5, 3)), "2026-03-04 09:05:03");
    std::tm late = at(23, 59, 59);
    late.tm_year = 99;
    late.tm_mon = 11;
    late.tm_mday = 31;
    EXPECT_EQ(timeStamp(late), "1999-12-31 23:59:59");
}

// Lines added before openIn keep the time they were added at, not the time they reach the file,
// and they come before later lines.
TEST_F(LogTest, LinesWaitForTheFolderThenKeepTheTimeTheyWereSaidAt) {
    log.add("starts");
    now = at(9, 5, 31);
    log.add("port opened");
    EXPECT_TRUE(fake.callsStartingWith("files.").empty()) << "no file before the folder is known";
    now = at(9, 6, 0);
    log.openIn(kFolder);
    log.add("host connected");
    EXPECT_EQ(log.path(), kPath);
    EXPECT_EQ(fileLines(), (Lines{"2026-03-04 09:05:30 starts", "2026-03-04 09:05:31 port opened",
                                  "2026-03-04 09:06:00 host connected"}));
}

TEST_F(LogTest, LinesSaidBeforeTheFolderAreBoundedAndTheRestCounted) {
    Log small{fake.files, [this] { return now; }, kWindowsText, Limits{.waitingLines = 3}};
    for (int i = 1; i <= 5; ++i) small.add("line " + std::to_string(i));
    small.openIn(kFolder);
    EXPECT_EQ(fileLines(), (Lines{"2026-03-04 09:05:30 line 1", "2026-03-04 09:05:30 line 2",
                                  "2026-03-04 09:05:30 line 3",
                                  "2026-03-04 09:05:30 2 more lines said during start-up were "
                                  "not kept."}));
}

// Control bytes become backslash escapes, so one event stays one line. Text of 1000 bytes is kept
// whole, while 1001 bytes are cut to 1000 with three dots appended.
TEST_F(LogTest, EachEventIsOneLineWithItsControlBytesEscapedAndALongTextCut) {
    log.openIn(kFolder);
    log.add(
        "a\r\nb\tc\x01\x7F"
        "d");
    log.add(std::string(1000, 'x'));
    log.add(std::string(1001, 'y'));
    const Lines lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2026-03-04 09:05:30 a\\r\\nb\\tc\\x01\\x7Fd");
    EXPECT_EQ(lines[1], "2026-03-04 09:05:30 " + std::string(1000, 'x'));
    EXPECT_EQ(lines[2], "2026-03-04 09:05:30 " + std::string(1000, 'y') + "...");
}

// Whole contents are compared because the line ends differ. The same input comes out as single
// bytes with CR LF in Windows format, and as multi-byte UTF-8 with LF in Linux format.
TEST_F(LogTest, TextIsWrittenInTheSystemsEncodingAndLineEnd) {
    const struct {
        const char* label;
        TextFormat format;
        std::string expected;
    } cases[] = {
        {"Windows", kWindowsText, "2026-03-04 09:05:30 Ligne\xE9 \x80\r\n"},
        {"Linux", kLinuxText, "2026-03-04 09:05:30 Ligne\xC3\xA9 \xE2\x82\xAC\n"},
    };
    for (const auto& c : cases) {
        fakes::FakePlatform platform;
        Log written{platform.files, [this] { return now; }, c.format};
        written.openIn(kFolder);
        written.add("Ligne\xE9 \x80");
        EXPECT_EQ(platform.files.content(kPath), c.expected) << c.label;
    }
}

// However much is written, the log holds at most `files` files of at most `fileBytes`,
// the newest lines in the .log, and no line lost between one file and the next.
TEST_F(LogTest, RotationKeepsAFewFilesOfBoundedSize) {
    const struct {
        const char* label;
        Limits limits;
        std::size_t lines;
    } cases[] = {
        {"as shipped: three files of 1 MiB", Limits{}, 60000},
        {"two small files", Limits{.fileBytes = 4096, .files = 2}, 1000},
        {"one small file", Limits{.fileBytes = 4096, .files = 1}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fakes::FakePlatform platform;
        Log rotated{platform.files, [this] { return now; }, kWindowsText, c.limits};
        rotated.openIn(kFolder);
        for (std::size_t i = 0; i < c.lines; ++i) {
            rotated.add("record " + std::to_string(i) + " went to the spreadsheet, row " +
                        std::to_string(i % 500 + 2));
        }
        Lines kept;  // oldest first
        // Files are read from the highest number down, the .log itself being number 0, so kept
        // ends up oldest first.
        for (int number = c.limits.files - 1; number >= 0; --number) {
            const std::string path = number == 0 ? kPath : kPath + "." + std::to_string(number);
            const auto text = platform.files.content(path);
            ASSERT_TRUE(text) << path;
            EXPECT_LE(text->size(), c.limits.fileBytes) << path;
            if (number > 0) {
                // A rotated file must be within 100 bytes of the limit, so a file moves on only
                // once it is nearly full.
                EXPECT_GT(text->size(), c.limits.fileBytes - 100) << path << " was full";
            }
            const Lines lines = linesOf(*text);
            kept.insert(kept.end(), lines.begin(), lines.end());
        }
        EXPECT_FALSE(platform.files.content(kPath + "." + std::to_string(c.limits.files)))
            << "no more files than the limit";
        // The kept lines are the last ones written, in order, none missing.
        const std::size_t first = c.lines - kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::string expected = "2026-03-04 09:05:30 record " + std::to_string(first + i) +
                                         " went to the spreadsheet, row " +
                                         std::to_string((first + i) % 500 + 2);
            ASSERT_EQ(kept[i], expected) << "line " << i;
        }
    }
}

// The 92 bytes already in the file count toward the 100-byte limit. The new stamped line of 25
// bytes does not fit, so the old file moves whole to .1.
TEST_F(LogTest, AnExistingFileCountsTowardsItsSize) {
    Log small{fake.files, [this] { return now; }, kWindowsText, Limits{.fileBytes = 100}};
    fake.files.addFile(kPath, std::string(90, 'o') + "\r\n");
    small.openIn(kFolder);
    small.add("new");
    EXPECT_EQ(fake.files.content(kPath + ".1"), std::string(90, 'o') + "\r\n");
    EXPECT_EQ(fileLines(), Lines{"2026-03-04 09:05:30 new"});
}

// A line whose write fails is tried once more when the next line comes, then counted; the
// count is written when writing works again, and the trouble is told once.
TEST_F(LogTest, AFailedWriteIsTriedOnceMoreThenCounted) {
    Lines told;
    log.onWriteFailing = [&](const std::string& path) { told.push_back(path); };
    log.openIn(kFolder);
    log.add("before");
    fake.files.readOnly = true;
    for (int i = 1; i <= 3; ++i) log.add("failing " + std::to_string(i));
    // Four appends are made: one for "before" and one for each of the three failing lines.
    EXPECT_EQ(appends(), 4u) << "while writes fail, one write per line";
    EXPECT_EQ(told, Lines{kPath});
    fake.files.readOnly = false;
    log.add("after");
    // "failing 3" is the line that is tried again once writes work. "failing 1" and "failing 2"
    // are only counted, in a note written before "after".
    EXPECT_EQ(fileLines(),
              (Lines{"2026-03-04 09:05:30 before", "2026-03-04 09:05:30 failing 3",
                     "2026-03-04 09:05:30 2 lines before this one could not be written.",
                     "2026-03-04 09:05:30 after"}));
    fake.files.readOnly = true;
    log.add("failing again");
    // onWriteFailing is called again because a write succeeded between the two runs of failures.
    EXPECT_EQ(told, (Lines{kPath, kPath})) << "told again after writes had worked";
}

// Reported and told lines go to the fake process and into this log, while logLine writes only to
// the log. commandLine, localTime and endNow are passed straight through to the fake process.
TEST_F(LogTest, LoggedProcessWritesWhatItSaysOnStandardErrorAndTheLogsOwnLines) {
    fake.process.arguments = "/#Line2#";
    LoggedProcess process(fake.process, log);
    log.openIn(kFolder);
    process.reportLine("said on standard error");
    process.tellUser("told the user");
    process.logLine("for the log alone");
    EXPECT_EQ(fake.process.reported, Lines{"said on standard error"});
    EXPECT_EQ(fake.process.toldUser, Lines{"told the user"});
    EXPECT_TRUE(fake.process.logged.empty()) << "the log is this one";
    EXPECT_EQ(fileLines(), (Lines{"2026-03-04 09:05:30 said on standard error",
                                  "2026-03-04 09:05:30 told the user",
                                  "2026-03-04 09:05:30 for the log alone"}));
    EXPECT_EQ(process.commandLine(), "/#Line2#");
    EXPECT_EQ(timeStamp(process.localTime()), timeStamp(fake.process.now));
    process.endNow(3);
    EXPECT_EQ(fake.process.endedWith, 3);
}

}  // namespace
}  // namespace orvo::log
