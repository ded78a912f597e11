/*
 * Tests the control types. Change and click events fire only when a value really changes, except
 * an option group's click(), which raises Click on every valid option. Property setters report
 * through changed. A UrlLink's tool tip shows its URL only when asked. F_MAIN starts with its
 * design values.
 */
#include "core/controls.h"

#include <gtest/gtest.h>

#include "core/f_main.h"

namespace orvo {
namespace {

TEST(ControlsTest, ChangeEventOnlyOnANewValue) {
    TextBox box{"INP", "a"};
    int changes = 0;
    box.onChange.connect([&] { ++changes; });
    // Setting the current text raises no change, and repeating "b" raises none either.
    box.setText("a");
    box.setText("b");
    box.setText("b");
    EXPECT_EQ(changes, 1);
}

TEST(ControlsTest, ChangeRunsAtOnceAndSeesTheNewValue) {
    Label label{"AFF", "-----"};
    std::string seen;
    label.onChange.connect([&] { seen = label.caption(); });
    label.setCaption("CONNECT");
    EXPECT_EQ(seen, "CONNECT");
}

TEST(ControlsTest, CheckBoxClickFollowsItsValue) {
    CheckBox box{"SW", "Date", 1};
    int clicks = 0;
    box.onClick.connect([&] { ++clicks; });
    // Setting the current value raises no click, while 0 and then 2 each click once.
    box.setValue(1);
    box.setValue(0);
    box.setValue(2);
    EXPECT_EQ(clicks, 2);
}

TEST(ControlsTest, OptionGroupRaisesClickForTheNewlySelectedOption) {
    OptionGroup group{"SW", "", {"a", "b", "c"}, 0};
    std::vector<int> clicked;
    group.onClick.connect([&](int index) { clicked.push_back(index); });
    // Selecting the current option raises nothing, and 7, which is no option, is ignored.
    group.select(0);
    group.select(2);
    group.select(7);
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_TRUE(group.isSelected(2));
}

// The user's click raises Click whether or not the option was selected before.
TEST(ControlsTest, OptionGroupClickRaisesClickAlsoOnTheSelectedOption) {
    OptionGroup group{"SW", "", {"a", "b", "c"}, 0};
    std::vector<int> clicked;
    int valueChanges = 0;
    group.onClick.connect([&](int index) { clicked.push_back(index); });
    group.changed.connect([&](Property property) { valueChanges += property == Property::Value; });
    // Value changes once, from 0 to 2. click(7) names no option and raises nothing.
    group.click(0);
    group.click(2);
    group.click(2);
    group.click(7);
    EXPECT_EQ(clicked, (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(valueChanges, 1);
    EXPECT_TRUE(group.isSelected(2));
}

TEST(ControlsTest, PropertyChangesReachTheView) {
    Label label{"AFF", ""};
    std::vector<Property> seen;
    label.changed.connect([&](Property p) { seen.push_back(p); });
    label.setBackColour(colours::green);
    // Setting the same colour twice reports it once.
    label.setBackColour(colours::green);
    label.setVisible(false);
    EXPECT_EQ(seen, (std::vector<Property>{Property::BackColour, Property::Visible}));
}

TEST(UrlLinkTest, ToolTipShowsTheUrlOnlyWhenAsked) {
    UrlLink link{"LNK"};
    // The tool tip is empty until it is enabled, and empty again once the URL is cleared.
    link.setUrl("http://x");
    EXPECT_EQ(link.toolTip(), "");
    link.setShowToolTip(true);
    EXPECT_EQ(link.toolTip(), "http://x");
    link.setUrl("");
    EXPECT_EQ(link.toolTip(), "");
}

TEST(FMainTest, DesignValues) {
    F_MAIN form;
    // These design values are what a fresh form holds before any settings are loaded.
    EXPECT_EQ(form.caption(), "Orvo DDE Excel (plugin)   Version: 1.0Q");
    EXPECT_EQ(form.INP_EXCEL_PATH.text(), "C:\\Glimmerstation.CFG\\");
    EXPECT_EQ(form.SW_LANGUE.captions[3], "Deutch");
    EXPECT_EQ(form.AFF_DDE_STATUS.backColour(), Colour::rgb(255, 128, 128));
    EXPECT_FALSE(form.B_TST_ORVO.enabled());
    EXPECT_FALSE(form.FR_ERROR.visible());
    EXPECT_EQ(form.TIM_FORCE_IP.intervalMs, 10);
    EXPECT_EQ(form.TIM_DDE_CONNECT.intervalMs, 1500);
    EXPECT_EQ(form.INP_CUR_ROW.maxLength, 5u);
}

}  // namespace
}  // namespace orvo
