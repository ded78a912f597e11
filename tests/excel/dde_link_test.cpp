#include "excel/dde_link.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace orvo::testing {
namespace {

class DdeLinkTest : public ::testing::Test {
  protected:
    fakes::CallLog log;
    fakes::FakeSpreadsheet server{log};
    Label TXT_DDE{"TXT_DDE", ""};
    excel::DdeLink link{TXT_DDE, server};
};

TEST_F(DdeLinkTest, SetUpClosesAimsAndOpens) {
    server.topics.insert("[Book1.xls]Sheet1");
    EXPECT_TRUE(link.setUp("Excel|[Book1.xls]Sheet1"));
    EXPECT_EQ(log, (fakes::CallLog{"dde.terminate", "dde.initiate Excel|[Book1.xls]Sheet1"}));

    link.setCaption("42");
    link.setLinkItem("R1C1:R1C1");
    EXPECT_TRUE(link.LinkPoke());
    EXPECT_EQ(server.pokes.back().data, "42");
    EXPECT_EQ(TXT_DDE.caption(), "42");
}

TEST_F(DdeLinkTest, TopicSplitsAtTheFirstBar) {
    server.topics.insert("[a|b.xls]S");
    EXPECT_TRUE(link.setUp("Excel|[a|b.xls]S"));
}

TEST_F(DdeLinkTest, FailedOpeningLeavesTheLinkClosed) {
    EXPECT_FALSE(link.setUp("Excel|[Missing.xls]Sheet1"));
    link.setLinkItem("R1C1:R1C1");
    EXPECT_FALSE(link.LinkPoke());
    EXPECT_FALSE(link.LinkExecute("[RUN(\"M\")]"));
    EXPECT_TRUE(server.pokes.empty());
    EXPECT_TRUE(server.commands.empty());
}

TEST_F(DdeLinkTest, TopicWithoutApplicationFails) {
    EXPECT_FALSE(link.setLinkTopic("System"));
    EXPECT_FALSE(link.setLinkTopic("|System"));
    EXPECT_FALSE(link.setLinkMode(excel::LinkMode::Manual));
    EXPECT_TRUE(log.empty());
}

TEST_F(DdeLinkTest, ModeNoneEndsTheConversation) {
    ASSERT_TRUE(link.setUp("Excel|System"));
    EXPECT_TRUE(link.setLinkMode(excel::LinkMode::None));
    EXPECT_FALSE(server.conversation);
    EXPECT_FALSE(link.LinkExecute("[RUN(\"M\")]"));
}

}  // namespace
}  // namespace orvo::testing
