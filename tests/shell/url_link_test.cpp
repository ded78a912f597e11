/*
 * Checks UrlLink. A left press opens its URL through the platform shell under an hourglass
 * pointer, and onBeforeOpen may change the address for that one opening or cancel it. A failed
 * opening shows a message box. readLink and writeLink move the text, URL and tool-tip setting
 * through a PropertyBag: names are read without regard to case, and only values that differ from
 * the defaults are written. UrlLinkPressTest wires its link to the fake platform with
 * connectPress.
 */
#include "shell/url_link.h"

#include <gtest/gtest.h>

#include "case_names.h"
#include "fakes/fake_platform.h"

namespace orvo::shell {
namespace {

using platform::MousePointer;
using Pointers = std::vector<MousePointer>;

class UrlLinkPressTest : public testing::Test {
  protected:
    // connectPress ties press handling to the fake platform, so openings, pointer changes and
    // message boxes land in fake's records.
    UrlLinkPressTest() {
        link.setText("Manual");
        link.setUrl("http://docs.example/m.pdf");
        connectPress(link, fake.platform());
    }
    fakes::FakePlatform fake;
    UrlLink link{"LNK"};
};

TEST_F(UrlLinkPressTest, LeftPressOpensTheUrlUnderAnHourglass) {
    link.mouseDown(kLeftButton, 0, 5, 5);
    EXPECT_EQ(fake.shell.opened, std::vector<std::string>{"http://docs.example/m.pdf"});
    // The pointer goes to hourglass for the opening and back to default after it, and success
    // shows no message box.
    EXPECT_EQ(fake.window.pointerHistory,
              (Pointers{MousePointer::Hourglass, MousePointer::Default}));
    EXPECT_TRUE(fake.window.messages.empty());
}

TEST_F(UrlLinkPressTest, OtherButtonsOpenNothingAndResetThePointer) {
    // None of these buttons opens anything, and each resets the pointer to default even when it
    // was left as hourglass.
    for (int button : {2, 4, 6, 0}) {
        SCOPED_TRACE(button);
        fake.window.pointer = MousePointer::Hourglass;
        link.mouseDown(button, 0, 5, 5);
        EXPECT_EQ(fake.window.pointer, MousePointer::Default);
    }
    EXPECT_TRUE(fake.callsStartingWith("shell.open").empty());
}

TEST_F(UrlLinkPressTest, BeforeOpenCancelStopsTheOpeningAndLeavesThePointer) {
    std::string offered;
    // The handler sees the stored URL, and setting cancel stops the opening before the pointer is
    // touched.
    link.onBeforeOpen.connect([&](std::string& url, bool& cancel) {
        offered = url;
        cancel = true;
    });
    link.mouseDown(kLeftButton, 0, 0, 0);
    EXPECT_EQ(offered, "http://docs.example/m.pdf");
    EXPECT_TRUE(fake.callsStartingWith("shell.open").empty());
    EXPECT_TRUE(fake.window.pointerHistory.empty());
}

TEST_F(UrlLinkPressTest, BeforeOpenMayChangeTheUrlOpenedButNotTheStoredOne) {
    // Only the copy passed to the handler is changed, so the opening gets the appended fragment.
    link.onBeforeOpen.connect([](std::string& url, bool&) { url += "#page=3"; });
    link.mouseDown(kLeftButton, 0, 0, 0);
    EXPECT_EQ(fake.shell.opened, std::vector<std::string>{"http://docs.example/m.pdf#page=3"});
    EXPECT_EQ(link.url(), "http://docs.example/m.pdf");
}

TEST_F(UrlLinkPressTest, FailureToOpenShowsTheErrorAndRestoresThePointer) {
    // The replaced URL appears in the error text, showing that the message uses the address
    // actually opened.
    link.onBeforeOpen.connect([](std::string& url, bool&) { url = "x:y"; });
    fake.shell.openError = platform::ShellError{5, "Invalid procedure call or argument"};
    link.mouseDown(kLeftButton, 0, 0, 0);
    ASSERT_EQ(fake.window.messages.size(), 1u);
    const auto& box = fake.window.messages.front();
    // The text takes the form "Unable to load '<url>' : <description> (Error <number>)", with an
    // empty title.
    EXPECT_EQ(box.text, "Unable to load 'x:y' : Invalid procedure call or argument (Error 5)");
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(box.icon, platform::MessageIcon::None);
    EXPECT_EQ(fake.window.pointerHistory,
              (Pointers{MousePointer::Hourglass, MousePointer::Default}));
    EXPECT_EQ(link.url(), "http://docs.example/m.pdf");
}

// A stored layout, the expected result of readLink, and the link's text, URL, tool-tip flag and
// tool tip afterwards.
struct LayoutCase {
    const char* label;
    PropertyBag layout;
    bool read;
    std::string text, url;
    bool showToolTip;
    std::string toolTip;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.label;
}

class LinkLayoutReadTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LinkLayoutReadTest, ReadsOrFallsBackToDefaults) {
    const LayoutCase& c = GetParam();
    // The link starts with non-default values, so each row shows that readLink resets absent
    // fields to defaults rather than keeping them.
    UrlLink link{"LNK"};
    link.setText("old");
    link.setUrl("http://old");
    link.setShowToolTip(true);
    EXPECT_EQ(readLink(link, c.layout), c.read);
    EXPECT_EQ(link.text(), c.text);
    EXPECT_EQ(link.url(), c.url);
    EXPECT_EQ(link.showToolTip(), c.showToolTip);
    EXPECT_EQ(link.toolTip(), c.toolTip);
}

// "True" and "-1" count as true and "0" as false, and a shown tool tip with no URL is empty. A
// truth value that is neither, even empty, makes readLink return false and leaves every field at
// its default, including a Text given in the same bag.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLayoutReadTest,
    testing::Values(
        LayoutCase{"nothing stored", {}, true, "", "", false, ""},
        LayoutCase{"names without regard to case",
                   {{"TEXT", "Manual"}, {"url", "http://m"}, {"showtooltip", "True"}},
                   true,
                   "Manual",
                   "http://m",
                   true,
                   "http://m"},
        LayoutCase{"numeric truth",
                   {{"URL", "http://m"}, {"ShowToolTip", "-1"}},
                   true,
                   "",
                   "http://m",
                   true,
                   "http://m"},
        LayoutCase{"zero is false",
                   {{"URL", "http://m"}, {"ShowToolTip", "0"}},
                   true,
                   "",
                   "http://m",
                   false,
                   ""},
        LayoutCase{"tool tip asked with no URL", {{"ShowToolTip", "true"}}, true, "", "", true, ""},
        LayoutCase{"no truth value fails the whole read",
                   {{"Text", "Manual"}, {"URL", "http://m"}, {"ShowToolTip", "maybe"}},
                   false,
                   "",
                   "",
                   false,
                   ""},
        LayoutCase{"an empty truth value fails too",
                   {{"Text", "Manual"}, {"ShowToolTip", ""}},
                   false,
                   "",
                   "",
                   false,
                   ""}),
    test::namedBy([](const LayoutCase& c) { return c.label; }));

TEST(LinkLayoutWriteTest, DefaultsAreNotStored) {
    UrlLink link{"LNK"};
    // After initialiseLink every field is at its default, so nothing is written; setting Text
    // alone writes just that entry.
    initialiseLink(link);
    EXPECT_TRUE(writeLink(link).empty());
    link.setText("Manual");
    EXPECT_EQ(writeLink(link), (PropertyBag{{"Text", "Manual"}}));
}

TEST(LinkLayoutWriteTest, WrittenLayoutReadsBackTheSameLink) {
    UrlLink saved{"LNK"};
    saved.setText("Manual");
    saved.setUrl("http://m");
    saved.setShowToolTip(true);
    UrlLink loaded{"LNK"};
    // Writing and then reading gives back the text, the URL and the tool tip, which shows the URL.
    ASSERT_TRUE(readLink(loaded, writeLink(saved)));
    EXPECT_EQ(loaded.text(), "Manual");
    EXPECT_EQ(loaded.url(), "http://m");
    EXPECT_EQ(loaded.toolTip(), "http://m");
}

}  // namespace
}  // namespace orvo::shell
