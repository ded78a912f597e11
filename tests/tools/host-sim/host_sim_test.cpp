// The host simulator against the link on real loopback sockets: what it sends arrives whole
// and in order, and what the plug-in forwards reaches its output.

#include <gtest/gtest.h>

#include <QProcess>

#include "platform/qt/qt_link_fixture.h"

namespace orvo::link {
namespace {

class HostSimulatorTest : public QtLinkTest {
  protected:
    void start(const QStringList& arguments) {
        sim.start(ORVO_HOST_SIM, QStringList{"--port", QString::number(port)} + arguments);
        ASSERT_TRUE(sim.waitForStarted());
    }
    QProcess sim;
};

TEST_F(HostSimulatorTest, GeneratedStreamArrivesWholeAndInOrder) {
    constexpr int kRecords = 20000;
    start({"--count", QString::number(kRecords), "--size", "32"});
    ASSERT_TRUE(waitFor([&] { return pokes.size() == kRecords; }));
    ASSERT_TRUE(waitFor([&] { return sim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(sim.exitCode(), 0);
    for (int i = 0; i < kRecords; ++i) {
        const std::string number = std::to_string(i + 1);
        ASSERT_EQ(pokes[i],
                  std::to_string(i + 1) + ":" + std::string(10 - number.size(), '0') + number);
    }
    EXPECT_TRUE(fake.window.allNotices.empty());
}

// An empty line would be a frame without a record, which the plug-in rejects.
TEST_F(HostSimulatorTest, SkipsEmptyInputLines) {
    start({});
    sim.write("\nabc\n\n\n12.5\n\n");
    sim.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return sim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(sim.exitCode(), 0);
    // The host has left once everything it sent is readable.
    ASSERT_TRUE(waitFor([&] { return status() == "CLOSE" && pokes.size() == 2; }));
    step.run();
    EXPECT_EQ(pokes, (Calls{"1:abc", "2:12.5"}));
    EXPECT_TRUE(fake.window.allNotices.empty());
    EXPECT_EQ(step.heldBytes(), 0u);
}

TEST_F(HostSimulatorTest, SendsInputLinesAndPrintsCommands) {
    start({"--stay"});
    sim.write("abc\n12.5\n");
    sim.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return pokes.size() == 2; }));
    EXPECT_EQ(pokes, (Calls{"1:abc", "2:12.5"}));

    EXPECT_EQ(fake.ddeSource.onExecute("ABC"), platform::ExecuteAnswer::Queued);
    EXPECT_EQ(fake.ddeSource.onExecute("[OPEN(\"x\")]"), platform::ExecuteAnswer::Queued);
    ASSERT_TRUE(waitFor([&] { return sim.canReadLine() && sim.bytesAvailable() >= 16; }));
    EXPECT_EQ(sim.readAll(), "ABC\n[OPEN(\"x\")]\n");

    // What a local client sent cannot drive the terminal nor forge a line.
    EXPECT_EQ(fake.ddeSource.onExecute("\x1B]0;title\x07\nforged\x9B\x7F"),
              platform::ExecuteAnswer::Queued);
    ASSERT_TRUE(waitFor([&] { return sim.canReadLine(); }));
    EXPECT_EQ(sim.readAll(), "\\x1B]0;title\\x07\\nforged\\x9B\\x7F\n");

    // The simulator leaves when the plug-in drops the connection.
    TCPIPLISTEN.close();
    ASSERT_TRUE(waitFor([&] { return sim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(sim.exitCode(), 0);
}

}  // namespace
}  // namespace orvo::link
