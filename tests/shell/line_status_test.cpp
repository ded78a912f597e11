// The tray's tip and marks for the states a line engineer meets.

#include "shell/line_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_names.h"
#include "shell/application.h"

namespace orvo::shell {
namespace {

using platform::TrayMarks;

// Builds a broken-down time in one fixed month, so cases can place records on kNow's day or the
// day before; fields not set stay zero from value-initialisation.
std::tm at(int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 126;  // 2026-03-<day>
    // tm_mon counts from zero.
    time.tm_mon = 2;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// The fixed "now" for every tip is day 4 at 09:05:30, so records on day 4 count as today and
// records on day 3 as earlier.
const std::tm kNow = at(4, 9, 5, 30);
// Every expected tip starts with the tray tip text, the suffix passed to tip() and a newline.
const std::string kTitle = std::string(kTrayTip) + "_Line2\n";

// A named scenario: events drive a fresh LineStatus, then its tip and marks are compared with the
// expected ones.
struct StateCase {
    const char* name;
    std::function<void(LineStatus&)> events;
    std::string tip;
    TrayMarks marks;
};

// Printing the name lets gtest messages identify the failing row.
std::ostream& operator<<(std::ostream& out, const StateCase& c) {
    return out << c.name;
}

class LineStatusTest : public testing::TestWithParam<StateCase> {};

TEST_P(LineStatusTest, TipAndMarks) {
    const StateCase& c = GetParam();
    LineStatus line;
    c.events(line);
    // The suffix and "now" are passed in, so the tip does not depend on the real clock.
    EXPECT_EQ(line.tip("_Line2", kNow), c.tip);
    EXPECT_EQ(line.marks(), c.marks);
    // Every state must fit 127 characters, which the long-address case only reaches by cutting
    // lines.
    EXPECT_LE(line.tip("_Line2", kNow).size(), 127u);
}

INSTANTIATE_TEST_SUITE_P(
    States, LineStatusTest,
    testing::Values(
        StateCase{"idle", [](LineStatus&) {}, kTitle + "No host\nNo record today", TrayMarks::None},
        StateCase{"host connected, records today",
                  [](LineStatus& l) {
                      // The tip shows the last connected host; records are counted for kNow's day
                      // and the last one is told with its time and row.
                      l.hostConnected("192.168.100.200");
                      l.recordReceived("56", at(4, 8, 0, 0));
                      // Two records on day 4 give "2 records today", and the later one, 09:03:07
                      // row "57", is the one named.
                      l.recordReceived("57", at(4, 9, 3, 7));
                  },
                  kTitle + "Host 192.168.100.200\n2 records today, last 09:03:07 row 57",
                  TrayMarks::None},
        StateCase{"one record counts as one",
                  [](LineStatus& l) { l.recordReceived("1", at(4, 0, 0, 1)); },
                  kTitle + "No host\n1 record today, last 00:00:01 row 1", TrayMarks::None},
        StateCase{"yesterday's records count no more today",
                  [](LineStatus& l) {
                      // Both records fall on day 3, so today's count is zero, yet the last one is
                      // still told, with its full date because it is not from today.
                      l.recordReceived("9", at(3, 23, 59, 58));
                      l.recordReceived("10", at(3, 23, 59, 59));
                  },
                  kTitle + "No host\nNo record today, last 2026-03-03 23:59:59 row 10",
                  TrayMarks::None},
        StateCase{"a new day starts the count again",
                  [](LineStatus& l) {
                      l.recordReceived("9", at(3, 23, 59, 59));
                      // The record at midnight of day 4 starts a fresh count of one; the day-3
                      // record no longer counts.
                      l.recordReceived("10", at(4, 0, 0, 0));
                  },
                  kTitle + "No host\n1 record today, last 00:00:00 row 10", TrayMarks::None},
        StateCase{"host gone",
                  [](LineStatus& l) {
                      l.hostConnected("10.0.0.5");
                      // Losing the host returns the tip to "No host"; the address is not kept.
                      l.hostGone();
                  },
                  kTitle + "No host\nNo record today", TrayMarks::None},
        StateCase{"records waiting", [](LineStatus& l) { l.setWaiting(13); },
                  kTitle + "No host\nNo record today\n13 records wait", TrayMarks::Waiting},
        StateCase{"one record waiting", [](LineStatus& l) { l.setWaiting(1); },
                  kTitle + "No host\nNo record today\n1 record waits", TrayMarks::Waiting},
        StateCase{"all delivered again",
                  [](LineStatus& l) {
                      l.setWaiting(3);
                      // A count of zero drops the waiting line and the Waiting mark.
                      l.setWaiting(0);
                  },
                  kTitle + "No host\nNo record today", TrayMarks::None},
        StateCase{"port in use",
                  [](LineStatus& l) {
                      // An error's text becomes its own last line and raises the Error mark.
                      l.setError(LineError::Port, "Port 20296 not open: address in use");
                  },
                  kTitle + "No host\nNo record today\nPort 20296 not open: address in use",
                  TrayMarks::Error},
        StateCase{"sheet busy with records waiting",
                  [](LineStatus& l) {
                      l.hostConnected("10.0.0.5");
                      l.setWaiting(2);
                      // Records waiting and an error at once combine into WaitingAndError, with
                      // the waiting line before the error line.
                      l.setError(LineError::Sheet, "Excel busy");
                  },
                  kTitle + "Host 10.0.0.5\nNo record today\n2 records wait\n"
                           "Excel busy",
                  TrayMarks::WaitingAndError},
        StateCase{"the error raised last is told",
                  [](LineStatus& l) {
                      l.setError(LineError::Journal, "Records not saved: disk full");
                      // Two kinds of error are held at once, and only the one raised last is
                      // shown.
                      l.setError(LineError::Sheet, "Excel not answering");
                  },
                  kTitle + "No host\nNo record today\nExcel not answering", TrayMarks::Error},
        StateCase{"an error that ends leaves the one before",
                  [](LineStatus& l) {
                      l.setError(LineError::Journal, "Records not saved: disk full");
                      l.setError(LineError::Sheet, "Excel busy");
                      // Empty text ends the Sheet error, so the Journal error raised before it is
                      // shown again.
                      l.setError(LineError::Sheet, "");
                  },
                  kTitle + "No host\nNo record today\nRecords not saved: disk full",
                  TrayMarks::Error},
        StateCase{"the same error again keeps its place",
                  [](LineStatus& l) {
                      l.setError(LineError::Sheet, "Excel busy");
                      l.setError(LineError::Port, "Port 1 not open");
                      // Raising Sheet again with the same text does not move it ahead, so Port,
                      // raised after the first Sheet, is still shown.
                      l.setError(LineError::Sheet, "Excel busy");
                  },
                  kTitle + "No host\nNo record today\nPort 1 not open", TrayMarks::Error},
        StateCase{"every error ended",
                  [](LineStatus& l) {
                      l.setError(LineError::Port, "Port 1 not open");
                      // Once no error remains, both the error line and the Error mark go.
                      l.setError(LineError::Port, "");
                  },
                  kTitle + "No host\nNo record today", TrayMarks::None},
        StateCase{"a long IPv6 address and error are cut to fit",
                  [](LineStatus& l) {
                      // Together these lines exceed the limit, so the longest are cut and end with
                      // "...", leaving the title whole.
                      l.hostConnected("fe80::1234:5678:9abc:def0:1234:5678%enp0s31f6");
                      l.recordReceived("65536", at(4, 9, 5, 29));
                      l.setWaiting(123456);
                      l.setError(LineError::Journal,
                                 "Records not saved: No space left on device, and more words");
                  },
                  kTitle + "Host fe80::1234:5678...\n1 record today, last ...\n"
                           "123456 records wait\nRecords not saved: No...",
                  TrayMarks::WaitingAndError}),
    test::namedBy([](const StateCase& c) { return c.name; }));

// Lines are joined by newlines, and the result must come out no longer than limit.
struct FitCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t limit;
    std::string fitted;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) {
    return out << c.name;
}

class FitLinesTest : public testing::TestWithParam<FitCase> {};

// When the joined lines exceed the limit, the longest lines are shortened first and each cut line
// ends with "...".
TEST_P(FitLinesTest, CutsTheLongestLinesFirst) {
    const FitCase& c = GetParam();
    const std::string fitted = fitLines(c.lines, c.limit);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_LE(fitted.size(), c.limit);
}

const std::string kLong(30, 'L');  // longer than the 20 characters kept before the first

// In "one over", "t", 30 L's and "de" join to 35 characters against a limit of 34, so the long
// line becomes 26 L's plus "..." (29) and 2 + 29 + 3 = 34. In the last row, 35 + 1 + 30 = 66
// against 40, so the first line is cut too, to 19 characters and the other to 20, giving 19 + 1 +
// 20 = 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLinesTest,
    testing::Values(FitCase{"fits as it is", {"title", "abc", "de"}, 12, "title\nabc\nde"},
                    FitCase{"one over cuts the longest",
                            {"t", kLong, "de"},
                            34,
                            "t\n" + kLong.substr(0, 26) + "...\nde"},
                    FitCase{"long lines shorten evenly",
                            {"t", kLong, kLong + "XY"},
                            62,
                            "t\n" + kLong.substr(0, 26) + "...\n" + kLong.substr(0, 27) + "..."},
                    FitCase{"the first line keeps its length while others are longer than 20",
                            {kLong + "title", kLong, kLong},
                            81,
                            kLong + "title\n" + kLong.substr(0, 19) + "...\n" +
                                kLong.substr(0, 19) + "..."},
                    FitCase{"then the first line is cut too",
                            {kLong + "title", kLong},
                            40,
                            kLong.substr(0, 16) + "...\n" + kLong.substr(0, 17) + "..."}),
    test::namedBy([](const FitCase& c) { return c.name; }));

}  // namespace
}  // namespace orvo::shell
