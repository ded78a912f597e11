// The host link on real loopback sockets through the Qt socket control.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "link/reception_step.h"
#include "link/tcp_link.h"
#include "platform/qt/qt_socket_control.h"
#include "platform/qt/qt_timers.h"

namespace orvo::link {
namespace {

using Calls = std::vector<std::string>;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The link on two real socket controls; the other services are the fakes. The listen
// check is called directly instead of waiting for TIM_IP.
class QtLinkTest : public testing::Test {
  protected:
    QtLinkTest() {
        fake.window.onDoEvents = [] { QCoreApplication::processEvents(); };
        form.INP_IP_PORT.setText(std::to_string(port));
        link.setPortAndAddress();
        link.setStartStatus();
        link.listenCheck();
    }

    std::string status() const { return form.AFF_TCP_STATUS.caption(); }

    // Waits, on the event loop, until the condition holds; the reception step also runs
    // as the 10 ms timer would run it.
    template <typename Condition>
    bool waitFor(Condition condition) {
        return QTest::qWaitFor([&] {
            step.run();
            return condition();
        });
    }

    // A host that connects on loopback and waits until the link shows it.
    std::unique_ptr<QTcpSocket> connectHost() {
        auto host = std::make_unique<QTcpSocket>();
        host->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitFor([&] {
            return host->state() == QAbstractSocket::ConnectedState && status() == "CONNECT";
        }));
        return host;
    }

    quint16 port = freePort();
    fakes::FakePlatform fake;
    platform::qt::QtSocketControl TCPIP;
    platform::qt::QtSocketControl TCPIPLISTEN;
    platform::Platform platform{TCPIP,      TCPIPLISTEN, fake.excel, fake.ddeSource,
                                fake.shell, fake.window, fake.files, fake.process};
    F_MAIN form;
    Calls pokes;
    TcpLink link{form, platform};
    ReceptionStep step{
        form,
        platform,
        {[this](const std::string& row, const std::string&, std::string_view record, const std::string&) {
             pokes.push_back(row + ":" + std::string(record));
         },
         [](const std::string&) {},
         [this] {
             form.INP_CUR_ROW.setText(std::to_string(std::stoi(form.INP_CUR_ROW.text()) + 1));
         }}};
};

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

    other.close();
    link.listenCheck();
    EXPECT_EQ(status(), "LISTEN");
    connectHost();
}

TEST_F(QtLinkTest, ForwardedCommandReachesTheHost) {
    auto host = connectHost();
    EXPECT_TRUE(fake.ddeSource.onExecute("ABC"));
    ASSERT_TRUE(waitFor([&] { return host->bytesAvailable() >= 13; }));
    EXPECT_EQ(host->readAll(), bytes(std::string(COMMAND_PREFIX) + "ABC"));
}

TEST_F(QtLinkTest, CommandWithoutHostIsLost) {
    EXPECT_FALSE(TCPIPLISTEN.sendData(commandFrame("ABC")));
    EXPECT_FALSE(fake.ddeSource.onExecute("ABC"));
    EXPECT_EQ(status(), "LISTEN");
}

// A host that never reads: what is kept for it stays bounded, the oldest commands go
// first, and what it reads later is whole frames, the newest last.
TEST_F(QtLinkTest, CommandsForAHostThatNeverReadsStayBounded) {
    auto host = connectHost();
    constexpr int kCommands = 320;
    constexpr std::size_t kCommandBytes = 64 * 1024;
    auto command = [&](int i) {
        std::string text = "C" + std::to_string(100000 + i);
        return text + std::string(kCommandBytes - text.size(), 'x');
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_TRUE(fake.ddeSource.onExecute(command(i))) << i;
        ASSERT_LE(TCPIPLISTEN.queuedBytes(), platform::kSendQueueLimit + kCommandBytes) << i;
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("the host reads no commands"), std::string::npos) << messages;

    QByteArray received;
    const std::string last = commandFrame(command(kCommands - 1));
    ASSERT_TRUE(waitFor([&] {
        received += host->readAll();
        return received.endsWith(bytes(last));
    }));
    const std::string stream(received.constData(), static_cast<std::size_t>(received.size()));
    const std::size_t frameBytes = COMMAND_PREFIX.size() + kCommandBytes;
    ASSERT_EQ(stream.size() % frameBytes, 0u);
    const std::size_t frames = stream.size() / frameBytes;
    EXPECT_LT(frames, static_cast<std::size_t>(kCommands)) << "the oldest were dropped";
    int previous = -1;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::string frame = stream.substr(f * frameBytes, frameBytes);
        const int number = std::stoi(frame.substr(COMMAND_PREFIX.size() + 1, 6)) - 100000;
        ASSERT_GT(number, previous) << "frame " << f;
        ASSERT_EQ(frame, commandFrame(command(number))) << "frame " << f;
        previous = number;
    }
}

// --- With the host simulator -----------------------------------------------------------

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

    EXPECT_TRUE(fake.ddeSource.onExecute("ABC"));
    EXPECT_TRUE(fake.ddeSource.onExecute("[OPEN(\"x\")]"));
    ASSERT_TRUE(waitFor([&] { return sim.canReadLine() && sim.bytesAvailable() >= 16; }));
    EXPECT_EQ(sim.readAll(), "ABC\n[OPEN(\"x\")]\n");

    // What a local client sent cannot drive the terminal nor forge a line.
    EXPECT_TRUE(fake.ddeSource.onExecute("\x1B]0;title\x07\nforged\x9B\x7F"));
    ASSERT_TRUE(waitFor([&] { return sim.canReadLine(); }));
    EXPECT_EQ(sim.readAll(), "\\x1B]0;title\\x07\\nforged\\x9B\\x7F\n");

    // The simulator leaves when the plug-in drops the connection.
    TCPIPLISTEN.close();
    ASSERT_TRUE(waitFor([&] { return sim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(sim.exitCode(), 0);
}

}  // namespace
}  // namespace orvo::link

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
