/*
 * Checks the tray icon's handling. Mouse messages reach it through the pichook control as an X
 * position in twips and show or hide the window, setting its state and task-list presence. The
 * tests also cover the right button's request for the records window, a notification arriving
 * during another, another copy's show request, the minimise buttons and the periodic re-adding of
 * the icon. TrayTest loads the application with no start-up places and then clears the fake log,
 * so each test sees only its own platform calls; the Tray is built from the form, the fake
 * platform and the application's tray record.
 */
#include "shell/tray.h"

#include <functional>

#include "case_names.h"
#include "shell_fixture.h"

namespace orvo::shell {
namespace {

class TrayTest : public ShellTest {
  protected:
    void SetUp() override {
        // Loading runs before the log is cleared, so start-up calls never appear in the checks.
        ASSERT_TRUE(app.load({}).runsOn());
        fake.log.clear();
    }
    // A mouse message from the icon: its number in pixels, as X in twips.
    void notify(double pixels) {
        // The pixel number is scaled to the twips the control reports, keeping any fraction so the
        // tray's conversion back and its rounding can be tested.
        form.pichook.mouseMove(0, 0, static_cast<float>(pixels * fake.window.twipsPerPixel), 0);
    }
    // Counts window.show calls logged since SetUp.
    int shows() const { return static_cast<int>(fake.callsStartingWith("window.show").size()); }

    Tray tray{form, fake.platform(), app.trayRecord()};
};

// A pixel value sent through notify, and whether it should toggle the hidden window into view.
struct MessageCase {
    double pixels;
    bool toggles;
};

std::ostream& operator<<(std::ostream& out, const MessageCase& c) {
    return out << c.pixels << " px";
}

class TrayMessageTest : public TrayTest, public testing::WithParamInterface<MessageCase> {};

TEST_P(TrayMessageTest, OnlyLeftButtonDownAndDoubleClickToggle) {
    notify(GetParam().pixels);
    EXPECT_EQ(fake.window.visible, GetParam().toggles);
    if (!GetParam().toggles) {
        EXPECT_TRUE(fake.log.empty());
    }
}

// Halves of a pixel go to the even neighbour: 512.5 is 512, 513.5 is 514.
INSTANTIATE_TEST_SUITE_P(Messages, TrayMessageTest,
                         testing::Values(MessageCase{513, true}, MessageCase{515, true},
                                         MessageCase{512.6, true}, MessageCase{513.4, true},
                                         MessageCase{514.6, true}, MessageCase{512, false},
                                         MessageCase{514, false}, MessageCase{516, false},
                                         MessageCase{517, false}, MessageCase{519, false},
                                         MessageCase{512.5, false}, MessageCase{513.5, false},
                                         MessageCase{515.5, false}),
                         test::namedByPrinting());

TEST_F(TrayTest, RightButtonAsksForTheRecordsWindowAndLeavesTheWindowAlone) {
    int asked = 0;
    tray.onRecordsAsked.connect([&] { ++asked; });
    // Left-button values toggle the window but never ask; in this loop 513 shows it and 515 hides
    // it again.
    for (const double pixels : {512.0, 513.0, 515.0, 517.0, 519.0}) notify(pixels);
    EXPECT_EQ(asked, 0);
    // Only kRightButtonDown raises onRecordsAsked, once per message, and the window stays hidden.
    notify(kRightButtonDown);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fake.window.visible);
}

TEST_F(TrayTest, DoubleClickTogglesTwice) {
    notify(kLeftButtonDown);
    // The down press shows the window and the double click hides it, giving one show and one hide.
    notify(kLeftButtonDoubleClick);
    EXPECT_FALSE(fake.window.visible);
    EXPECT_EQ(shows(), 1);
    EXPECT_EQ(fake.callsStartingWith("window.hide").size(), 1u);
}

TEST_F(TrayTest, NotificationDuringAnotherIsIgnored) {
    // Giving the focus to the password field lets another notification arrive.
    fake.window.onFocus = [&](Control&) { notify(kLeftButtonDown); };
    // The inner notify from the focus handler arrives while this one runs and is dropped, so the
    // window is shown once and not hidden again.
    notify(kLeftButtonDown);
    EXPECT_TRUE(fake.window.visible);
    EXPECT_EQ(shows(), 1);
    EXPECT_TRUE(fake.callsStartingWith("window.hide").empty());

    fake.window.onFocus = nullptr;
    notify(kLeftButtonDown);  // the flag was cleared: this one is handled
    EXPECT_FALSE(fake.window.visible);
}

struct WindowLook {
    bool visible;
    platform::WindowState state;
    bool inTaskList;
};

// The icon alternates between shown (Normal, out of the task list) and hidden-and-minimised (in
// the task list). B_MIN and Command2 hide without minimising and keep the window out of the task
// list, and the next icon press shows it again.
TEST_F(TrayTest, VisibilityFollowsTheStateTable) {
    using platform::WindowState;
    const auto icon = [&] { notify(kLeftButtonDown); };
    struct Step {
        const char* label;
        std::function<void()> action;
        WindowLook look;
    };
    const Step steps[] = {
        {"hidden at start", [] {}, {false, WindowState::Normal, true}},
        {"icon shows", icon, {true, WindowState::Normal, false}},
        {"icon hides and minimises", icon, {false, WindowState::Minimised, true}},
        {"icon restores", icon, {true, WindowState::Normal, false}},
        {"B_MIN hides only", [&] { form.B_MIN.click(); }, {false, WindowState::Normal, false}},
        {"icon shows again", icon, {true, WindowState::Normal, false}},
        {"Command2 hides only",
         [&] { form.Command2.click(); },
         {false, WindowState::Normal, false}},
    };
    // Steps run in order on one window, each checking the look left by the steps before.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.action();
        EXPECT_EQ(fake.window.visible, step.look.visible);
        EXPECT_EQ(fake.window.state, step.look.state);
        EXPECT_EQ(fake.window.inTaskList, step.look.inTaskList);
    }
    // Top-most from the first show on, and the focus went to the password field.
    EXPECT_TRUE(fake.shell.topmost);
    EXPECT_EQ(fake.window.focus, "INP_PASS");
}

TEST_F(TrayTest, ShowingGoesOnPastAFailedStep) {
    // A failed show does not stop the rest: focus, topmost, normal state and task-list removal are
    // still called, in that order.
    fake.window.failShow = true;
    tray.TRAY_CLICK();
    EXPECT_EQ(fake.log, (std::vector<std::string>{"window.show", "window.focus INP_PASS",
                                                  "shell.setWindowTopmost", "window.state normal",
                                                  "window.taskList hidden"}));
}

// Another copy's request shows the window from every hidden state and never hides it.
TEST_F(TrayTest, ShowRequestFromAnotherCopyOnlyEverShowsTheWindow) {
    using platform::WindowState;
    // The request arrives through the DDE source's signal, not through the icon.
    const auto request = [&] { fake.ddeSource.onShowWindow.emit(); };
    struct Step {
        const char* label;
        std::function<void()> before;
    };
    const Step steps[] = {
        {"hidden at start", [] {}},
        {"already shown", [] {}},
        {"hidden by the icon (minimised)", [&] { notify(kLeftButtonDown); }},
        {"hidden by B_MIN", [&] { form.B_MIN.click(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.before();
        // Clearing topmost before each request shows that every request sets it again, even when
        // the window is already shown.
        fake.shell.topmost = false;
        request();
        EXPECT_TRUE(fake.window.visible);
        EXPECT_EQ(fake.window.state, WindowState::Normal);
        EXPECT_FALSE(fake.window.inTaskList);
        EXPECT_TRUE(fake.shell.topmost);
        EXPECT_EQ(fake.window.focus, "INP_PASS");
    }
}

TEST_F(TrayTest, MinimiseButtonsEmptyThePasswordField) {
    int changes = 0;
    form.INP_PASS.onChange.connect([&] { ++changes; });
    // Both buttons go through the same steps: show the window, type a password, then hide.
    for (Button* button : {&form.B_MIN, &form.Command2}) {
        SCOPED_TRACE(button->name());
        tray.TRAY_CLICK();
        form.INP_PASS.setText("QZK");
        // The change from setText above is not counted, so only the button's emptying of the field
        // is.
        changes = 0;
        button->click();
        EXPECT_FALSE(fake.window.visible);
        EXPECT_EQ(form.INP_PASS.text(), "");
        EXPECT_EQ(changes, 1);  // its change handling closes and saves the settings
    }
}

TEST_F(TrayTest, IconLostByTheShellIsBackWithinFiveSeconds) {
    fake.shell.iconPresent = false;
    // Five seconds of fake time let the periodic check find the icon missing and add it back; its
    // tip has no instance suffix before the first newline.
    fake.advance(form, 5000);
    EXPECT_TRUE(fake.shell.iconPresent);
    EXPECT_EQ(fake.shell.lastRecord->tip(), std::string(kTrayTip) + "\nNo host\nNo record today");
}

TEST_F(TrayTest, RefreshOnlyAddsTheIcon) {
    // Even with the icon present, each of the three refreshes in 15 seconds only adds it, with no
    // other call logged.
    fake.advance(form, 15000);
    EXPECT_TRUE(fake.shell.iconPresent);
    EXPECT_EQ(fake.log, std::vector<std::string>(3, "shell.notifyIconAdd"));
}

}  // namespace
}  // namespace orvo::shell
