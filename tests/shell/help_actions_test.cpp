/*
 * Checks the main form's help actions. It covers the support mail link built at start-up, which
 * carries the instance suffix taken from the command line, and the help button's message box. It
 * also covers the manual picture, which opens the same address as the manual link and takes the
 * link pointer. HelpActionsTest extends the shared shell fixture, and start() must run before any
 * check of URL_SUPPORT because the link's address is set through the start-up place that start()
 * registers.
 */
#include "shell/help_actions.h"

#include "core/maker.h"
#include "shell_fixture.h"

namespace orvo::shell {
namespace {

class HelpActionsTest : public ShellTest {
  protected:
    // Start-up with the support link at its place.
    void start(const std::string& arguments) {
        fake.process.arguments = arguments;
        StartupPlaces places;
        // setSupportLinkUrl runs as one of the start-up places, within load, so the address it
        // builds reflects the arguments set just above.
        places.supportLinkUrl = [&] { help.setSupportLinkUrl(); };
        ASSERT_TRUE(app.load(places).runsOn());
    }
    HelpActions help{form, fake.platform()};
};

const std::string kMailto = std::string("mailto:") + maker::kSupportEmail;

TEST_F(HelpActionsTest, SupportMailNamesTheWindow) {
    start("");
    EXPECT_EQ(form.URL_SUPPORT.url(),
              kMailto +
                  "?subject=Request DDE Support :Orvo DDE Excel (plugin)   Version: 1.0Q"
                  "&body=Your Question:    ");
}

TEST_F(HelpActionsTest, SupportMailNamesTheInstance) {
    start("/#Line2#");
    EXPECT_EQ(form.URL_SUPPORT.url(),
              kMailto +
                  "?subject=Request DDE Support :Orvo DDE Excel (plugin)   Version: 1.0Q_Line2"
                  "&body=Your Question:    ");
}

TEST_F(HelpActionsTest, InstanceNameCannotBreakTheMailFields) {
    // The name here is "#A&cc=x %41", because the first character after "/#" belongs to it. '#',
    // '&' and '%' come out as %23, %26 and %25, so the name cannot end the subject or add mail
    // fields, while the blank stays as it is.
    start("/##A&cc=x %41#");
    EXPECT_EQ(form.URL_SUPPORT.url(),
              kMailto +
                  "?subject=Request DDE Support :Orvo DDE Excel (plugin)   Version: 1.0Q_"
                  "%23A%26cc=x %2541&body=Your Question:    ");
}

TEST_F(HelpActionsTest, SupportLinkOpensTheMail) {
    start("");
    form.URL_SUPPORT.mouseDown(kLeftButton, 0, 0, 0);
    EXPECT_EQ(fake.shell.opened, std::vector<std::string>{form.URL_SUPPORT.url()});
}

TEST_F(HelpActionsTest, SupportHelpBox) {
    form.B_HLP.click();
    ASSERT_EQ(fake.window.messages.size(), 1u);
    const auto& box = fake.window.messages.front();
    EXPECT_EQ(box.title, "Request Customize option");
    EXPECT_EQ(box.text,
              std::string("To request a feature or a Customize option:\r\nContact by email: ") +
                  maker::kSupportEmail + "\r\n\r\n");
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(box.icon, platform::MessageIcon::None);
}

TEST_F(HelpActionsTest, ManualPictureOpensWhatTheManualLinkOpens) {
    form.PIC_MANUAL.click();
    form.LNK_MANUAL.mouseDown(kLeftButton, 0, 0, 0);
    // Two openings, one per control, both of the manual address.
    EXPECT_EQ(fake.shell.opened, std::vector<std::string>(2, maker::kManualUrl));
}

TEST_F(HelpActionsTest, ManualPictureTakesTheLinkPointer) {
    form.PIC_MANUAL.mouseMove(0, 0, 10, 10);
    EXPECT_EQ(form.PIC_MANUAL.tag(), "ICO_URL");
}

}  // namespace
}  // namespace orvo::shell
