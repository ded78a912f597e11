/*
 * Drives the application's start-up, tray updates and shutdown against the fake platform. Most
 * checks compare the fake's log, where numbered places and the application's own platform calls
 * appear in the order they ran. Parameterized tables cover the caption, tip and instance label for
 * each instance name, and the start and end lines the program logs. A test also holds back the
 * wind-up's completion to check that the end is logged only once it finishes.
 */
#include "shell/application.h"

#include "case_names.h"
#include "shell_fixture.h"

namespace orvo::shell {
namespace {

using Log = std::vector<std::string>;

TEST_F(ShellTest, StartUpRunsEveryPlaceInOrderAndEndsHidden) {
    const StartupResult result = app.load(recordingPlaces(fake.log, kAllPlaces));
    EXPECT_TRUE(result.runsOn());
    // No place 2 runs for a copy that stays. The icon is added and the window put in the task list
    // between places 6 and 9, the window is shown before place 11, and it is hidden again after
    // place 15.
    EXPECT_EQ(fake.log, (Log{"place 1", "process.anotherCopyRunning", "place 3", "place 4",
                             "place 5", "place 6", "shell.notifyIconAdd", "window.taskList shown",
                             "place 9", "window.show", "place 11", "place 12", "place 13",
                             "place 14", "place 15", "window.hide"}));
    EXPECT_FALSE(fake.window.visible);
    EXPECT_EQ(fake.window.state, platform::WindowState::Normal);
    EXPECT_TRUE(fake.window.inTaskList);
    EXPECT_TRUE(fake.shell.iconPresent);
}

TEST_F(ShellTest, AnEmptyPlaceIsPassedOverAndTheOthersKeepTheirPositions) {
    // Only places 4 and 13 have code here. The application's own calls still appear in the same
    // spots around them, so an empty place leaves no entry and moves nothing.
    app.load(recordingPlaces(fake.log, {4, 13}));
    EXPECT_EQ(fake.log, (Log{"process.anotherCopyRunning", "place 4", "shell.notifyIconAdd",
                             "window.taskList shown", "window.show", "place 13", "window.hide"}));
}

// Compared with the table test, this one also checks that the instance label stays hidden when a
// copy ends.
TEST_F(ShellTest, SecondUnnamedCopyEndsBeforeTouchingAnything) {
    fake.process.otherCopy = true;
    const StartupResult result = app.load(recordingPlaces(fake.log, kAllPlaces));
    EXPECT_EQ(result.outcome, StartupOutcome::Ended);
    // It says why on standard error and asks the running copy to show itself (place 2).
    EXPECT_EQ(fake.log, (Log{"place 1", "process.anotherCopyRunning", "process.tellUser", "place 2",
                             "process.endNow 0"}));
    EXPECT_EQ(fake.process.toldUser, std::vector<std::string>{kAnotherCopyRuns});
    EXPECT_FALSE(fake.shell.iconPresent);
    EXPECT_FALSE(form.AFF_INSTANCE.visible());
}

TEST_F(ShellTest, NamedCopyRunsBesideAnotherCopy) {
    fake.process.otherCopy = true;
    fake.process.arguments = "/#Line2#";
    // With no places and a name, the log has no process call at all: not the copy check, the
    // message or the end.
    EXPECT_TRUE(app.load({}).runsOn());
    EXPECT_TRUE(fake.callsStartingWith("process.").empty());
    EXPECT_TRUE(fake.shell.iconPresent);
}

// A name with ".." path parts is refused after place 1. The process is not ended, the caption
// keeps its design value, and load only returns Refused with a reason.
TEST_F(ShellTest, UnusableInstanceNameIsRefusedBeforeAnythingIsTouched) {
    fake.process.arguments = "/#..\\..\\Windows#";
    const StartupResult result = app.load(recordingPlaces(fake.log, kAllPlaces));
    EXPECT_EQ(result.outcome, StartupOutcome::Refused);
    EXPECT_FALSE(result.refusal.empty());
    // Only the dialog's folder, a value in the window, was set; no file, icon or socket.
    EXPECT_EQ(fake.log, Log{"place 1"});
    EXPECT_FALSE(fake.process.endedWith);
    EXPECT_EQ(form.caption(), kDesignCaption);
}

// One row: the arguments, then the caption, the first line of the tip, and whether the instance
// label shows and with what text.
struct IdentityCase {
    const char* label;
    std::string arguments;
    std::string caption;
    std::string tip;
    bool instanceShown;
    std::string instanceCaption;
};

// Printing only the label keeps gtest from dumping the struct's bytes when a row fails.
std::ostream& operator<<(std::ostream& out, const IdentityCase& c) {
    return out << c.label;
}

class IdentityTest : public ShellTest, public testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, CaptionTipAndInstanceLabel) {
    const IdentityCase& c = GetParam();
    fake.process.arguments = c.arguments;
    ASSERT_TRUE(app.load({}).runsOn());
    EXPECT_EQ(form.caption(), c.caption);
    EXPECT_EQ(form.AFF_INSTANCE.visible(), c.instanceShown);
    EXPECT_EQ(form.AFF_INSTANCE.caption(), c.instanceCaption);
    ASSERT_TRUE(fake.shell.lastRecord);
    const std::string tip = fake.shell.lastRecord->tip();
    // Only the tip's first line is compared, the part that names the program and the instance.
    EXPECT_EQ(tip.substr(0, tip.find('\n')), c.tip) << "the tip's first line";
    // The record's fixed fields and both handles are pinned to exact values, so a change to how
    // the record is filled in fails here.
    EXPECT_EQ(fake.shell.lastRecord->cbSize, 488u);
    EXPECT_EQ(fake.shell.lastRecord->uFlags, 7u);
    EXPECT_EQ(fake.shell.lastRecord->uCallbackMessage, 512u);
    EXPECT_EQ(fake.shell.lastRecord->hWnd, fake.shell.handles.window);
    EXPECT_EQ(fake.shell.lastRecord->hIcon, fake.shell.handles.icon);
}

// The tip's first line names the program and the instance; past 127 characters in all, the
// lines below it are cut to 20 characters ("No host" and "No record today" are
// shorter), then the first: 127 - 17 - 15 - 2 newlines leaves 93 for it.
const std::string kName35(35, 'N');
// With 120 characters of name, the expected first line is its first 100 characters plus "...", 103
// in all, while the caption and the label keep the whole name.
const std::string kName120(120, 'N');
const std::string kDesign = kDesignCaption;
const std::string kTip = kTrayTip;

// An unnamed copy shows no label. A named one adds "_" and the name to the caption, the tip and
// the label.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityTest,
    testing::Values(
        IdentityCase{"unnamed", "", kDesign, kTip, false, ""},
        IdentityCase{"Line2", "/#Line2#", kDesign + "_Line2", kTip + "_Line2", true, "_Line2"},
        IdentityCase{"a name of 35 characters is whole", "/#" + kName35 + "#",
                     kDesign + "_" + kName35, kTip + "_" + kName35, true, "_" + kName35},
        IdentityCase{"a long name is cut in the tip only", "/#" + kName120 + "#",
                     kDesign + "_" + kName120, (kTip + "_" + kName120).substr(0, 100) + "...", true,
                     "_" + kName120}),
    test::namedBy([](const IdentityCase& c) { return c.label; }));

// The icon follows the line: a change of marks at once, with its own icon; a change of the
// tip alone at once when it is the first since TIM_MSG's last tick, else at its next tick.
TEST_F(ShellTest, TrayFollowsTheLineWithoutFloodingTheShell) {
    fake.process.arguments = "/#Line2#";
    ASSERT_TRUE(app.load({}).runsOn());
    const std::string title = kTip + "_Line2\nNo host\n";
    // Counts the modify calls sent to the shell so far; each ASSERT on it shows whether a change
    // went out at once.
    const auto modifies = [&] { return fake.callsStartingWith("shell.notifyIconModify").size(); };
    LineStatus line;

    // The first change since the start goes out at once. Its icon handle is the base handle plus
    // the Waiting mark's value.
    line.setWaiting(12);
    app.showLine(line);
    ASSERT_EQ(modifies(), 1u);
    EXPECT_EQ(fake.shell.lastRecord->tip(), title + "No record today\n12 records wait");
    EXPECT_EQ(fake.shell.lastRecord->hIcon,
              fake.shell.handles.icon + static_cast<std::uint32_t>(platform::TrayMarks::Waiting));
    // The record kept for re-adding the icon must match, byte for byte, the one last sent.
    EXPECT_EQ(app.trayRecord().bytes(), fake.shell.lastRecord->bytes())
        << "the icon re-added keeps it";

    // A busy host: the tip waits for the tick; the marks do not.
    line.recordReceived("1", fake.process.now);
    app.showLine(line);
    line.recordReceived("2", fake.process.now);
    app.showLine(line);
    // Two records change only the tip, and one was just sent, so both wait for the tick and the
    // count stays at 1.
    EXPECT_EQ(modifies(), 1u);
    line.setError(LineError::Sheet, "Excel busy");
    app.showLine(line);
    // A new error changes the marks, so it goes out at once and carries the tip's waiting changes
    // as well: two records, the last in row 2.
    ASSERT_EQ(modifies(), 2u);
    EXPECT_EQ(
        fake.shell.lastRecord->hIcon,
        fake.shell.handles.icon + static_cast<std::uint32_t>(platform::TrayMarks::WaitingAndError));
    EXPECT_EQ(fake.shell.lastRecord->tip(),
              title + "2 records today, last 09:05:30 row 2\n12 records wait\nExcel busy");

    line.setWaiting(11);
    app.showLine(line);
    // 12 to 11 waiting changes the tip alone, so it waits. The next tick, 1000 ms on, sends it as
    // the third modify.
    EXPECT_EQ(modifies(), 2u);
    fake.advance(form, 1000);
    ASSERT_EQ(modifies(), 3u);
    EXPECT_EQ(fake.shell.lastRecord->tip(),
              title + "2 records today, last 09:05:30 row 2\n11 records wait\nExcel busy");
    fake.advance(form, 5000);
    // Five more seconds of ticks send nothing, because neither the tip nor the marks changed.
    EXPECT_EQ(modifies(), 3u) << "nothing changed";

    line.setWaiting(0);
    line.setError(LineError::Sheet, "");
    app.showLine(line);
    ASSERT_EQ(modifies(), 4u);
    // With nothing waiting and the error cleared, the marks are None and the icon is the base
    // handle.
    EXPECT_EQ(fake.shell.lastRecord->hIcon, fake.shell.handles.icon);
    EXPECT_EQ(fake.shell.lastRecord->tip(), title + "2 records today, last 09:05:30 row 2");

    // At midnight the day's count starts again without a record.
    fake.process.now.tm_mday = 5;
    fake.process.now.tm_hour = 0;
    // Moving the clock to the next day changes the tip with no record: the count starts again, and
    // the last record is shown with its full date.
    fake.advance(form, 1000);
    ASSERT_EQ(modifies(), 5u);
    EXPECT_EQ(fake.shell.lastRecord->tip(),
              title + "No record today, last 2026-03-04 09:05:30 row 2");
}

TEST_F(ShellTest, CloseAnsweredNoChangesNothing) {
    app.load({});
    fake.log.clear();
    // The queued No answers the confirmation box, so the only logged call is the box itself; the
    // icon stays and the process is not ended.
    fake.window.messageAnswers = {platform::MessageResult::No};
    form.Command1.click();
    ASSERT_EQ(fake.window.messages.size(), 1u);
    const auto& box = fake.window.messages.front();
    EXPECT_EQ(box.title, "Terminate the process");
    EXPECT_EQ(box.text, "Are you sure you want to terminate the process ?");
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(box.icon, platform::MessageIcon::None);
    EXPECT_EQ(fake.log, Log{"window.messageBox Terminate the process"});
    EXPECT_TRUE(fake.shell.iconPresent);
    EXPECT_FALSE(fake.process.endedWith);
}

TEST_F(ShellTest, CloseAnsweredYesShutsDown) {
    app.load({});
    fake.log.clear();
    form.Command1.click();
    // With no answer queued, the close goes through: the icon is deleted, pending events run, and
    // only then does the process end with code 0.
    EXPECT_EQ(fake.log, (Log{"window.messageBox Terminate the process", "shell.notifyIconDelete",
                             "window.doEvents", "process.endNow 0"}));
    EXPECT_FALSE(fake.shell.iconPresent);
}

TEST_F(ShellTest, ShutdownRemovesTheIconLetsEventsRunThenEndsEvenWhenAStepFails) {
    fake.window.onDoEvents = [&] { fake.log.push_back("pending event"); };
    // No icon to remove: the shell refuses the delete, and the shutdown goes on.
    app.unload();
    // Unloading without a load has no icon to delete. The pending event still runs inside
    // doEvents, before endNow.
    EXPECT_EQ(fake.log, (Log{"shell.notifyIconDelete", "window.doEvents", "pending event",
                             "process.endNow 0"}));
    EXPECT_EQ(fake.process.endedWith, 0);
}

TEST_F(ShellTest, IconIsRemovedWithTheRecordItWasAddedWith) {
    fake.process.arguments = "/#Line2#";
    app.load({});
    app.unload();
    // The delete sends the same record bytes the icon was kept with, so the shell can match it to
    // the icon it added.
    EXPECT_EQ(fake.shell.lastRecord->bytes(), app.trayRecord().bytes());
    EXPECT_EQ(fake.shell.lastRecord->tip(), kTip + "_Line2\nNo host\nNo record today");
}

// --- The log's lines of the program's life ---------------------------------------------

struct LifeCase {
    const char* name;
    const char* arguments;
    std::string instance;  // as the lines name it; empty for none
};

class LifeLinesTest : public ShellTest, public testing::WithParamInterface<LifeCase> {};

TEST_P(LifeLinesTest, StartAndEndNameTheVersionAndTheInstance) {
    const LifeCase& c = GetParam();
    // Only a named copy can run beside another copy, so this also checks that such a copy still
    // logs its start.
    fake.process.otherCopy = !c.instance.empty();  // a named copy runs beside another
    fake.process.arguments = c.arguments;
    ASSERT_TRUE(app.load({}).runsOn());
    const std::string program = std::string("orvo-dde-excel ") + kProgramVersion;
    const std::string instance = c.instance.empty() ? "" : ", instance " + c.instance;
    // Until unload, only the start line is logged.
    EXPECT_EQ(fake.process.logged, std::vector<std::string>{program + " starts" + instance});
    app.unload();
    EXPECT_EQ(fake.process.logged, (std::vector<std::string>{program + " starts" + instance,
                                                             program + " ends" + instance}));
    EXPECT_EQ(fake.process.endedWith, 0);
    // The start and end lines go only to the log; nothing is reported on standard error.
    EXPECT_TRUE(fake.process.reported.empty()) << "standard error says nothing of it";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LifeLinesTest,
    testing::Values(LifeCase{"no name", "", ""}, LifeCase{"named", "/#Line2#", "Line2"},
                    LifeCase{"name with a blank", "-x /# Line 2 # -y", "Line 2"}),
    test::namedBy([](const LifeCase& c) { return c.name; }));

TEST_F(ShellTest, ACopyThatDoesNotRunLogsNothing) {
    fake.process.otherCopy = true;
    // The same application is loaded twice here: once as an unnamed second copy that ends, then
    // with a refused name. Neither load logs a start line.
    EXPECT_EQ(app.load({}).outcome, StartupOutcome::Ended);
    fake.process.arguments = "/#..\\..\\Windows#";
    EXPECT_EQ(app.load({}).outcome, StartupOutcome::Refused);
    EXPECT_TRUE(fake.process.logged.empty());
}

TEST_F(ShellTest, TheEndIsLoggedOnceWhenTheWindUpFinishes) {
    std::function<void()> finish;
    // The wind-up's done callback is kept instead of called, so the test decides when the wind-up
    // finishes.
    app.setWindUp([&](std::function<void()> done) { finish = std::move(done); });
    app.load({});
    app.unload();
    app.unload();
    // Two unloads while the wind-up is still running add no end line; only the start line is
    // there.
    EXPECT_EQ(fake.process.logged.size(), 1u) << "not before the calls on their way are answered";
    ASSERT_TRUE(finish);
    finish();
    // Once done is called, exactly one end line follows, even though unload was called twice.
    ASSERT_EQ(fake.process.logged.size(), 2u);
    EXPECT_NE(fake.process.logged[1].find(" ends"), std::string::npos) << fake.process.logged[1];
}

}  // namespace
}  // namespace orvo::shell
