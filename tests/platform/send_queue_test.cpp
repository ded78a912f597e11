/*
 * Tests a byte-bounded queue of sends: each push is queued whole or refused as Full or TooLarge,
 * while front and consume let a network take the bytes in pieces of any size. The parameterized
 * test pushes all but the last send, has the network take some bytes one at a time, then pushes
 * the last send and checks what comes out. The second test checks the one-line refusal notice on
 * standard error, the count reported once sends fit again, and the loss reported by clear.
 */
#include "platform/send_queue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orvo::platform {
namespace {

// Takes everything queued, as a network that reads `chunk` bytes at a time would.
std::string drain(SendQueue& queue, std::size_t chunk) {
    std::string taken;
    while (!queue.empty()) {
        // front() may hold fewer bytes than chunk; substr caps the piece, so each turn takes at
        // most what the front send still has.
        const std::string_view next = queue.front().substr(0, chunk);
        taken += next;
        queue.consume(next.size());
    }
    return taken;
}

struct Case {
    const char* name;
    std::vector<std::string> sends;
    std::size_t takenBeforeLast;  // bytes the network takes before the last send
    SendResult last;
    std::string delivered;  // everything the network takes, in order
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SendQueueTest : public testing::TestWithParam<Case> {};

TEST_P(SendQueueTest, KeepsEveryAcceptedSendWholeWithinTheBound) {
    const Case& c = GetParam();
    SendQueue queue(10);
    std::string delivered;
    for (std::size_t i = 0; i + 1 < c.sends.size(); ++i)
        ASSERT_EQ(queue.push(c.sends[i]), SendResult::Queued);
    // Takes one byte per turn so that a send can be left partly taken, for example "bc" left of
    // "abc" when n is 1.
    for (std::size_t n = c.takenBeforeLast; n > 0; n -= 1) {
        delivered += queue.front().substr(0, 1);
        queue.consume(1);
    }
    // Captures standard error so that a refusal's notice stays out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(queue.push(c.sends.back()), c.last);
    testing::internal::GetCapturedStderr();
    EXPECT_LE(queue.size(), 10u);
    // Chunks of 3 cross send boundaries, so delivered shows the accepted sends joined in order
    // with nothing lost.
    delivered += drain(queue, 3);
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(queue.size(), 0u);
}

// With the bound of 10, "abc" and "defg" hold 7 bytes, so "hijk" would make 11 and is Full. Once
// one byte is taken, 6 remain and 6+4 fits exactly. An 11-byte send is TooLarge even on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendQueueTest,
    testing::Values(
        Case{"FitsWhole", {"abc", "defg", "hij"}, 0, SendResult::Queued, "abcdefghij"},
        Case{"RefusesWhatFindsNoRoom", {"abc", "defg", "hijk"}, 0, SendResult::Full, "abcdefg"},
        Case{"TakesWhatFitsOnceSomeIsTaken",
             {"abc", "defg", "hijk"},
             1,
             SendResult::Queued,
             "abcdefghijk"},
        Case{"RefusesBehindAPartlyTakenSend",
             {"abcdefghi", "jkl"},
             1,
             SendResult::Full,
             "abcdefghi"},
        Case{
            "RefusesASendLargerThanTheBound", {"ab", "0123456789X"}, 0, SendResult::TooLarge, "ab"},
        Case{"TakesASendAsLargeAsTheBoundWhenEmpty",
             {"0123456789"},
             0,
             SendResult::Queued,
             "0123456789"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Refusals are said once while they last, and how many there were once sends go again;
// what the connection ends with is said too.
TEST(SendQueue, SaysOnStandardErrorWhatIsRefusedAndWhatIsLost) {
    SendQueue queue(4);
    ASSERT_EQ(queue.push("ab"), SendResult::Queued);
    ASSERT_EQ(queue.push("cd"), SendResult::Queued);
    testing::internal::CaptureStderr();
    EXPECT_EQ(queue.push("ef"), SendResult::Full);
    EXPECT_EQ(queue.push("gh"), SendResult::Full);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("the host reads no commands"), std::string::npos) << message;
    // There is exactly one newline, at the end, so both refusals gave a single line.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;

    queue.consume(2);
    testing::internal::CaptureStderr();
    // After consume(2) only "cd" is left, so "ij" fits within the bound of 4.
    EXPECT_EQ(queue.push("ij"), SendResult::Queued);
    message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("2 were refused"), std::string::npos) << message;

    testing::internal::CaptureStderr();
    queue.clear();
    message = testing::internal::GetCapturedStderr();
    // clear drops "cd" and "ij": 2 commands, 4 bytes.
    EXPECT_NE(message.find("2 commands (4 bytes)"), std::string::npos) << message;
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace orvo::platform
