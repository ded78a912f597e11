// The host link on real loopback sockets through the Qt socket control.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "link/frames.h"
#include "platform/qt/qt_timers.h"
#include "qt_link_fixture.h"

namespace orvo::link {
namespace {

TEST_F(QtLinkTest, HostConnectsSendsFramesInPiecesAndLeaves) {
    ASSERT_EQ(status(), "LISTEN");
    auto host = connectHost();
    const std::string frames = recordFrame("abc") + recordFrame("12.5\r\n") + recordFrame("x");

    host->write(bytes(frames.substr(0, 30)));
    ASSERT_TRUE(waitFor([&] { return pokes.size() == 1; }));
    host->write(bytes(frames.substr(30, 3)));
    ASSERT_TRUE(waitFor([&] { return step.heldBytes() == 8; }));
    // The last piece and the host's leaving arrive together: nothing is lost.
    host->write(bytes(frames.substr(33)));
    host->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return status() == "CLOSE" && pokes.size() == 3; }));
    EXPECT_EQ(pokes, (Calls{"1:abc", "2:12.5", "3:x"}));
    EXPECT_EQ(form.AFF_TCP_STATUS.toolTip(), "TCP CONNECTION CLOSED");

    link.listenCheck();
    EXPECT_EQ(status(), "LISTEN");
    auto again = connectHost();
    EXPECT_EQ(status(), "CONNECT");
}

// Nothing but the second-scale timers wakes the program while no host is connected.
TEST_F(QtLinkTest, ReceptionTickRunsOnlyWithAConnection) {
    platform::qt::QtTimers timers(form);
    timers.start();
    const auto ticking = [&] { return timers.isRunning(form.TIM_FORCE_IP); };
    EXPECT_FALSE(ticking());
    EXPECT_TRUE(timers.isRunning(form.TIM_IP));

    auto host = connectHost();
    EXPECT_TRUE(ticking());
    host->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return status() == "CLOSE"; }));
    link.listenCheck();
    EXPECT_EQ(status(), "LISTEN");
    EXPECT_FALSE(ticking());
}

TEST_F(QtLinkTest, SecondHostReplacesTheFirst) {
    auto first = connectHost();
    first->write(bytes(recordFrame("one").substr(0, 4)));
    ASSERT_TRUE(waitFor([&] { return step.heldBytes() == 4; }));

    auto second = connectHost();
    ASSERT_TRUE(waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(status(), "CONNECT");
    second->write(bytes(recordFrame("two")));
    ASSERT_TRUE(waitFor([&] { return pokes.size() == 1; }));
    EXPECT_EQ(pokes, (Calls{"1:two"}));
}

// A host held back while the sheet catches up, that comes back once there is room again:
// what it sent on its first connection is still in the socket, beyond what Qt reads ahead,
// and is handed on before the new connection takes over.
TEST_F(QtLinkTest, WhatAHeldBackHostSentIsReadBeforeItsNewConnectionTakesOver) {
    backlogged = true;
    auto first = connectHost();
    const int count = 1200;  // 1.2 MB: more than Qt reads ahead
    std::string burst;
    for (int i = 1; i <= count; ++i)
        burst += recordFrame(std::to_string(i) + std::string(990, '.'));
    first->write(bytes(burst));
    ASSERT_TRUE(waitFor([&] { return first->bytesToWrite() == 0; }));
    EXPECT_TRUE(pokes.empty());

    backlogged = false;
    auto second = connectHost();
    second->write(bytes(recordFrame("last")));
    ASSERT_TRUE(waitFor([&] { return !pokes.empty() && pokes.back().ends_with(":last"); }));
    ASSERT_EQ(pokes.size(), static_cast<std::size_t>(count + 1));
    for (int i = 1; i <= count; ++i) {
        EXPECT_EQ(pokes[i - 1],
                  std::to_string(i) + ":" + std::to_string(i) + std::string(990, '.'));
    }
}

// Loopback holds every 127.x.y.z address: 127.0.0.2 plays a peer on another machine.
const QHostAddress kOtherPeer(QStringLiteral("127.0.0.2"));

TEST_F(QtLinkTest, ListenAddressIsTheOnlyOneThatListens) {
    link.setListenRules({"127.0.0.1", {}});
    form.B_IP_RESET.click();
    link.listenCheck();
    ASSERT_EQ(status(), "LISTEN");
    EXPECT_EQ(form.INP_IP_TCP.text(), "127.0.0.1");

    QTcpSocket outsider;
    outsider.connectToHost(kOtherPeer, port);
    EXPECT_FALSE(outsider.waitForConnected(2000));
    EXPECT_EQ(status(), "LISTEN");
    connectHost();
}

// A peer outside allowed_peers is closed at once: the host keeps its connection and even
// the frame it was sending, and standard error tells of the attempt once.
TEST_F(QtLinkTest, PeerOutsideTheAllowedOnesIsClosedWithoutReplacingTheHost) {
    link.setListenRules({"", {"192.0.2.7", "127.0.0.1"}});
    form.B_IP_RESET.click();
    link.listenCheck();
    auto host = connectHost();
    const std::string frame = recordFrame("kept");
    host->write(bytes(frame.substr(0, 3)));
    ASSERT_TRUE(waitFor([&] { return step.heldBytes() == 3; }));

    QTcpSocket outsider;
    ASSERT_TRUE(outsider.bind(kOtherPeer));
    outsider.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return outsider.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(outsider.write("x"), -1);

    host->write(bytes(frame.substr(3)));
    ASSERT_TRUE(waitFor([&] { return pokes.size() == 1; }));
    EXPECT_EQ(pokes, (Calls{"1:kept"}));
    EXPECT_EQ(status(), "CONNECT");
    EXPECT_EQ(host->state(), QAbstractSocket::ConnectedState);
    ASSERT_EQ(fake.process.reported.size(), 1u);
    EXPECT_NE(fake.process.reported[0].find("127.0.0.2"), std::string::npos)
        << fake.process.reported[0];
}

TEST_F(QtLinkTest, RulesThatNameNoAddressLeaveThePortClosed) {
    const platform::ListenRules wrong[] = {{"localhost", {}}, {"", {"127.0.0.1", "10.0.0.256"}}};
    for (const auto& rules : wrong) {
        link.setListenRules(rules);
        form.B_IP_RESET.click();
        link.listenCheck();
        EXPECT_EQ(status(), "ERROR") << rules.address;
        QTcpSocket host;
        host.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_FALSE(host.waitForConnected(1000)) << rules.address;
    }
}

TEST_F(QtLinkTest, TakenPortGivesErrorUntilItIsFree) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    port = other.serverPort();
    form.INP_IP_PORT.setText(std::to_string(port));
    EXPECT_EQ(status(), "RESET");
    link.listenCheck();
    EXPECT_EQ(status(), "ERROR");
    link.listenCheck();
    EXPECT_EQ(status(), "ERROR");
    // Said once, with the port and the system's reason.
    ASSERT_EQ(fake.process.reported.size(), 1u);
    EXPECT_EQ(
        fake.process.reported[0].rfind("Port " + std::to_string(port) + " cannot be opened: ", 0),
        0u)
        << fake.process.reported[0];
    EXPECT_NE(fake.process.reported[0].find("in use"), std::string::npos)
        << fake.process.reported[0];

    other.close();
    link.listenCheck();
    EXPECT_EQ(status(), "LISTEN");
    connectHost();
    EXPECT_EQ(fake.process.logged.back(), "Host connected from 127.0.0.1.");
}

TEST_F(QtLinkTest, ForwardedCommandReachesTheHost) {
    auto host = connectHost();
    EXPECT_EQ(fake.ddeSource.onExecute("ABC"), platform::ExecuteAnswer::Queued);
    ASSERT_TRUE(waitFor([&] { return host->bytesAvailable() >= 13; }));
    EXPECT_EQ(host->readAll(), bytes(std::string(COMMAND_PREFIX) + "ABC"));
}

TEST_F(QtLinkTest, CommandWithoutHostIsLost) {
    EXPECT_EQ(TCPIPLISTEN.sendData(commandFrame("ABC")), platform::SendResult::NoConnection);
    EXPECT_EQ(fake.ddeSource.onExecute("ABC"), platform::ExecuteAnswer::NotProcessed);
    EXPECT_EQ(status(), "LISTEN");
}

// A host that does not read: what is kept for it stays bounded, commands are taken while
// they fit and answered busy after that, and once it reads it gets every command taken,
// whole and in order.
TEST_F(QtLinkTest, CommandsForAHostThatDoesNotReadAreTakenOnlyWhileTheyFit) {
    auto host = connectHost();
    constexpr int kCommands = 1000;
    constexpr std::size_t kCommandBytes = 10 * 1024;
    auto command = [&](int i) {
        const std::string text = "[C" + std::to_string(i) + "]";
        return text + std::string(kCommandBytes - text.size(), 'x');
    };
    std::string taken;
    int queued = 0, busy = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < kCommands; ++i) {
        const platform::ExecuteAnswer answer = fake.ddeSource.onExecute(command(i));
        if (answer == platform::ExecuteAnswer::Queued) {
            ASSERT_EQ(busy, 0) << "command " << i << " taken after one was refused";
            taken += commandFrame(command(i));
            ++queued;
        } else {
            ASSERT_EQ(answer, platform::ExecuteAnswer::Busy) << i;
            ++busy;
        }
        // Qt may hold up to two write-ahead slices of 64 kB beside the queue.
        ASSERT_LE(TCPIPLISTEN.queuedBytes(), platform::kSendQueueLimit + 2 * 64 * 1024) << i;
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("the host reads no commands"), std::string::npos) << messages;
    EXPECT_GT(busy, 0);
    EXPECT_GE(static_cast<std::size_t>(queued),
              platform::kSendQueueLimit / (COMMAND_PREFIX.size() + kCommandBytes));

    QByteArray received;
    ASSERT_TRUE(waitFor([&] {
        received += host->readAll();
        return static_cast<std::size_t>(received.size()) >= taken.size();
    }));
    const std::string stream(received.constData(), static_cast<std::size_t>(received.size()));
    ASSERT_EQ(stream.size(), taken.size());
    EXPECT_TRUE(stream == taken) << "every command taken, whole, in order";
}

}  // namespace
}  // namespace orvo::link

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
