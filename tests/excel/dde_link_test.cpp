#include "excel/dde_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "excel_harness.h"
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

// --- The conversation kept while it answers ---------------------------------------------

std::size_t openings(const fakes::CallLog& log) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const auto& call) {
        return call.rfind("dde.initiate", 0) == 0;
    }));
}

struct KeptCase {
    const char* label;
    DdeOutcome answer;  // the sheet's answer to the poke made on the conversation
    bool openedAgain;   // whether the next aim opens the conversation again
};

class DdeLinkKeptTest : public DdeLinkTest, public ::testing::WithParamInterface<KeptCase> {};

// Only the sheet's own answer to a call says that the conversation still stands; after any
// other the workbook may have closed or the sheet restarted, so the next aim opens it again.
TEST_P(DdeLinkKeptTest, AimOpensAgainOnlyAfterACallFailed) {
    server.topics.insert("[Book1.xls]Sheet1");
    const KeptCase& c = GetParam();
    server.script = [&c](const std::string& call) -> std::optional<DdeOutcome> {
        if (call == "dde.poke first") return c.answer;
        return std::nullopt;
    };
    link.aim("Excel|[Book1.xls]Sheet1");
    link.setLinkItem("first");
    link.LinkPoke(into(poked));
    ASSERT_EQ(poked, c.answer);
    link.aim("Excel|[Book1.xls]Sheet1");
    link.setLinkItem("R1C1:R1C1");
    link.LinkPoke(into(poked));
    EXPECT_EQ(poked, DdeOutcome::Accepted);
    EXPECT_EQ(openings(log), c.openedAgain ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, DdeLinkKeptTest,
                         ::testing::Values(KeptCase{"Taken", DdeOutcome::Accepted, false},
                                           KeptCase{"Refused", DdeOutcome::Refused, false},
                                           KeptCase{"Busy", DdeOutcome::Busy, true},
                                           KeptCase{"NotReachable", DdeOutcome::Unreachable, true},
                                           KeptCase{"NoAnswer", DdeOutcome::NoAnswer, true}),
                         NamedByLabel());

// Another topic, a failed opening, or a link closed meanwhile is opened again; the calls
// behind an opening not yet answered go on it without a second one.
TEST_F(DdeLinkTest, AimOpensForAnotherTopicAFailedOpeningOrAClosedLink) {
    server.topics.insert("[Book1.xls]Sheet1");
    server.holdCompletions = true;
    link.aim("Excel|[Book1.xls]Sheet1");
    link.aim("Excel|[Book1.xls]Sheet1");  // its opening has not answered yet
    EXPECT_EQ(openings(log), 1u);
    server.releaseCompletions();
    server.holdCompletions = false;

    link.aim("Excel|System");
    EXPECT_EQ(openings(log), 2u);
    link.aim("Excel|[Missing.xls]Sheet1");
    link.aim("Excel|[Missing.xls]Sheet1");  // it failed: tried again
    EXPECT_EQ(openings(log), 4u);
    link.aim("Excel|[Book1.xls]Sheet1");
    link.setLinkMode(excel::LinkMode::None);
    link.aim("Excel|[Book1.xls]Sheet1");
    EXPECT_EQ(openings(log), 6u);
    EXPECT_EQ(server.conversation, "[Book1.xls]Sheet1");
}

// A failure on a conversation that a newer opening replaced says nothing of the new one.
TEST_F(DdeLinkTest, AFailureOfAnEarlierConversationLeavesTheNewOneOpen) {
    server.topics.insert("[Book1.xls]Sheet1");
    server.holdCompletions = true;
    server.mode = fakes::FakeSpreadsheet::Mode::Busy;
    link.aim("Excel|[Book1.xls]Sheet1");
    link.LinkPoke(into(poked));
    server.mode = fakes::FakeSpreadsheet::Mode::Answering;
    link.setUp("Excel|[Book1.xls]Sheet1", into(opened));  // the monitor's opening
    server.releaseCompletions();
    ASSERT_EQ(poked, DdeOutcome::Busy);
    ASSERT_EQ(opened, DdeOutcome::Accepted);
    server.holdCompletions = false;
    link.aim("Excel|[Book1.xls]Sheet1");
    EXPECT_EQ(openings(log), 2u);
}

}  // namespace
}  // namespace orvo::testing
