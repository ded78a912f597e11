#include "excel/dde_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/fake_platform.h"

namespace orvo::testing {
namespace {

using platform::DdeOutcome;

class DdeLinkTest : public ::testing::Test {
  protected:
    // A completion that keeps the outcome in `into`.
    static excel::Completion into(std::optional<DdeOutcome>& into) {
        return [&into](DdeOutcome outcome) { into = outcome; };
    }

    fakes::CallLog log;
    fakes::FakeSpreadsheet server{log};
    Label TXT_DDE{"TXT_DDE", ""};
    excel::DdeLink link{TXT_DDE, server};
    std::optional<DdeOutcome> opened, poked, executed;
};

TEST_F(DdeLinkTest, SetUpClosesAimsAndOpens) {
    server.topics.insert("[Book1.xls]Sheet1");
    link.setUp("Excel|[Book1.xls]Sheet1", into(opened));
    EXPECT_EQ(opened, DdeOutcome::Accepted);
    EXPECT_EQ(log, (fakes::CallLog{"dde.terminate", "dde.initiate Excel|[Book1.xls]Sheet1"}));

    link.setCaption("42");
    link.setLinkItem("R1C1:R1C1");
    link.LinkPoke(into(poked));
    EXPECT_EQ(poked, DdeOutcome::Accepted);
    EXPECT_EQ(server.pokes.back().data, "42");
    EXPECT_EQ(TXT_DDE.caption(), "42");
}

TEST_F(DdeLinkTest, TopicSplitsAtTheFirstBar) {
    server.topics.insert("[a|b.xls]S");
    link.setUp("Excel|[a|b.xls]S", into(opened));
    EXPECT_EQ(opened, DdeOutcome::Accepted);
}

TEST_F(DdeLinkTest, FailedOpeningLeavesTheLinkClosed) {
    link.setUp("Excel|[Missing.xls]Sheet1", into(opened));
    link.setLinkItem("R1C1:R1C1");
    link.LinkPoke(into(poked));
    link.LinkExecute("[RUN(\"M\")]", into(executed));
    EXPECT_EQ(opened, DdeOutcome::Unreachable);
    EXPECT_EQ(poked, DdeOutcome::Unreachable);
    EXPECT_EQ(executed, DdeOutcome::Unreachable);
    EXPECT_TRUE(server.pokes.empty());
    EXPECT_TRUE(server.commands.empty());
}

// The calls after an opening go out before its answer; when the answer is a failure, they
// share it whatever the sheet made of them.
TEST_F(DdeLinkTest, CallsSentBeforeTheOpeningFailedShareItsOutcome) {
    server.holdCompletions = true;
    server.mode = fakes::FakeSpreadsheet::Mode::Busy;
    link.setUp("Excel|System", into(opened));
    link.LinkExecute("[RUN(\"M\")]", into(executed));
    EXPECT_EQ(server.callCount(), 2u);
    EXPECT_FALSE(opened);
    server.releaseCompletions();
    EXPECT_EQ(opened, DdeOutcome::Busy);
    EXPECT_EQ(executed, DdeOutcome::Busy);
}

// An opening that got no answer leaves the link closed: a poke behind it shares that
// outcome, but an execute that never left says so, so that its macro is not taken for
// one the sheet may have run.
TEST_F(DdeLinkTest, AnExecuteThatNeverLeftIsNeverUnanswered) {
    server.mode = fakes::FakeSpreadsheet::Mode::Hung;
    link.setUp("Excel|System", into(opened));
    link.LinkPoke(into(poked));
    link.LinkExecute("[RUN(\"M\")]", into(executed));
    EXPECT_EQ(opened, DdeOutcome::NoAnswer);
    EXPECT_EQ(poked, DdeOutcome::NoAnswer);
    EXPECT_EQ(executed, DdeOutcome::Unreachable);
    EXPECT_TRUE(server.commands.empty());
}

TEST_F(DdeLinkTest, TopicWithoutApplicationFails) {
    EXPECT_FALSE(link.setLinkTopic("System"));
    EXPECT_FALSE(link.setLinkTopic("|System"));
    link.setLinkMode(excel::LinkMode::Manual, into(opened));
    EXPECT_EQ(opened, DdeOutcome::Unreachable);
    EXPECT_TRUE(log.empty());
}

TEST_F(DdeLinkTest, ModeNoneEndsTheConversation) {
    link.setUp("Excel|System", into(opened));
    ASSERT_EQ(opened, DdeOutcome::Accepted);
    link.setLinkMode(excel::LinkMode::None);
    EXPECT_FALSE(server.conversation);
    link.LinkExecute("[RUN(\"M\")]", into(executed));
    EXPECT_EQ(executed, DdeOutcome::Unreachable);
}

}  // namespace
}  // namespace orvo::testing
