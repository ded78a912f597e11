// One copy per instance: a copy that finds another copy of its instance running says so,
// has that copy show its window, and ends before touching any icon, socket or setting.
#include <algorithm>

#include "case_names.h"
#include "shell/application.h"
#include "shell_fixture.h"

namespace orvo::shell {
namespace {

using Log = std::vector<std::string>;

// One row of the table: the arguments, what the fake process and the instance hold say, and the
// start-up the copy must go through.
struct CopyCase {
    const char* name;
    const char* arguments;
    bool otherCopy;     // any other copy of the program runs
    bool instanceHeld;  // another copy holds the instance's files
    bool runs;          // this copy runs on
    Log start;          // the calls of start-up, from its first
    const char* told;   // on standard error; none when empty
};

// Parameterized by CopyCase, so each row runs as its own test under the name that test::namedBy
// takes from CopyCase::name.
class CopiesTest : public ShellTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopiesTest, ACopyEndsBesideARunningCopyOfItsInstanceOnly) {
    const CopyCase& c = GetParam();
    fake.process.arguments = c.arguments;
    fake.process.otherCopy = c.otherCopy;
    // Every place logs "place N" into the same log as the platform calls, so the table can check
    // where the copy check and the hold fall between places.
    StartupPlaces places = recordingPlaces(fake.log, kAllPlaces);
    // The hold logs its own entry so its position is checked too, and it reports failure exactly
    // when the case says another copy already holds the instance.
    places.holdInstance = [this, &c] {
        fake.log.push_back("hold instance");
        return !c.instanceHeld;
    };
    const StartupResult result = app.load(places);

    EXPECT_EQ(result.outcome, c.runs ? StartupOutcome::Running : StartupOutcome::Ended);
    // Only the first c.start.size() entries are compared, or the whole log if it is shorter, so a
    // short log fails the comparison. A running copy's later calls are left unchecked.
    const Log start(fake.log.begin(), fake.log.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             fake.log.size(), c.start.size())));
    EXPECT_EQ(start, c.start);
    // An empty told string means no message at all; otherwise the message appears exactly once.
    EXPECT_EQ(fake.process.toldUser, *c.told ? Log{c.told} : Log{})
        << "said once, and only by a copy that ends";
    EXPECT_EQ(fake.process.endedWith.has_value(), !c.runs);
    EXPECT_EQ(fake.shell.iconPresent, c.runs);
}

constexpr const char* kUnnamedEnds =
    "orvo-dde-excel: a copy is already running, so this one ends. To run one more copy "
    "beside it, give it an instance name, for example: orvo-dde-excel /#Line2#";
// Every copy that ends finishes the same way: it tells the user, runs place 2 and then ends with
// code 0.
const Log kEnds{"process.tellUser", "place 2", "process.endNow 0"};

// The first log is taken by value and the second is appended to it, so the shared kEnds is never
// changed.
Log concat(Log first, const Log& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The rows show that a named copy never asks whether another copy runs; the hold alone decides,
// even when otherCopy is false. An unnamed copy ends at the copy check, before any hold. If the
// check sees nothing but the hold fails, it ends with the same unnamed message.
INSTANTIATE_TEST_SUITE_P(
    Table, CopiesTest,
    testing::Values(
        CopyCase{"named, beside a copy of its instance", "/#Line2#", true, true, false,
                 concat({"place 1", "hold instance"}, kEnds),
                 "orvo-dde-excel: a copy of the instance Line2 is already running, so this one "
                 "ends (two copies would write the same rows). To run one more copy beside it, "
                 "give it another instance name."},
        CopyCase{"named with blanks, beside a copy of its instance", "/# Line 2 #", false, true,
                 false, concat({"place 1", "hold instance"}, kEnds),
                 "orvo-dde-excel: a copy of the instance Line 2 is already running, so this one "
                 "ends (two copies would write the same rows). To run one more copy beside it, "
                 "give it another instance name."},
        CopyCase{"named, beside copies of other instances",
                 "/#Line2#",
                 true,
                 false,
                 true,
                 {"place 1", "hold instance", "place 3", "place 4"},
                 ""},
        CopyCase{"unnamed, alone",
                 "",
                 false,
                 false,
                 true,
                 {"place 1", "process.anotherCopyRunning", "hold instance", "place 3"},
                 ""},
        CopyCase{"unnamed, beside any copy: ends before holding anything", "", true, false, false,
                 concat({"place 1", "process.anotherCopyRunning"}, kEnds), kUnnamedEnds},
        CopyCase{"unnamed, its files held by a copy the check did not see", "", false, true, false,
                 concat({"place 1", "process.anotherCopyRunning", "hold instance"}, kEnds),
                 kUnnamedEnds}),
    test::namedBy([](const CopyCase& c) { return c.name; }));

}  // namespace
}  // namespace orvo::shell
