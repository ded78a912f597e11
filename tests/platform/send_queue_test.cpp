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
    bool lastAccepted;
    std::string delivered;  // everything the network takes, in order
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SendQueueTest : public testing::TestWithParam<Case> {};

TEST_P(SendQueueTest, KeepsTheNewestWholeSendsWithinTheBound) {
    const Case& c = GetParam();
    SendQueue queue(10);
    std::string delivered;
    for (std::size_t i = 0; i + 1 < c.sends.size(); ++i) ASSERT_TRUE(queue.push(c.sends[i]));
    for (std::size_t n = c.takenBeforeLast; n > 0; n -= 1) {
        delivered += queue.front().substr(0, 1);
        queue.consume(1);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(queue.push(c.sends.back()), c.lastAccepted);
    testing::internal::GetCapturedStderr();
    EXPECT_LE(queue.size(), 10u);
    delivered += drain(queue, 3);
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(queue.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendQueueTest,
    testing::Values(
        Case{"FitsWhole", {"abc", "defg", "hij"}, 0, true, "abcdefghij"},
        Case{"DropsTheOldest", {"abc", "defg", "hijk"}, 0, true, "defghijk"},
        Case{"DropsAsManyAsNeeded", {"ab", "cd", "ef", "ghijklm"}, 0, true, "efghijklm"},
        Case{"KeepsAPartlyTakenSend", {"abcde", "fgh", "ijklm"}, 2, true, "abcdeijklm"},
        Case{"RefusesWhatFindsNoRoomBehindAPartlyTakenSend",
             {"abcdefghi", "jkl"},
             1,
             false,
             "abcdefghi"},
        Case{"RefusesASendLargerThanTheBound", {"ab", "0123456789X"}, 0, false, "ab"},
        Case{"TakesASendAsLargeAsTheBound", {"ab", "0123456789"}, 0, true, "0123456789"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(SendQueue, SaysOnStandardErrorWhatIsDropped) {
    SendQueue queue(4);
    queue.push("ab");
    queue.push("cd");
    testing::internal::CaptureStderr();
    queue.push("ef");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("the host reads no commands"), std::string::npos) << message;
    EXPECT_NE(message.find("1 oldest"), std::string::npos) << message;
    EXPECT_EQ(drain(queue, 10), "cdef");
}

}  // namespace
}  // namespace orvo::platform
