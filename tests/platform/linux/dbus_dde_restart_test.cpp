// The plug-in's bus services on a bus daemon of the test's own, at a fixed address: they come
// back after the daemon restarts, they refuse callers of another user, and records go to a
// sheet of this user only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"
#include "platform/linux/dde_bus.h"
#include "scripted_sheet_process.h"

namespace orvo::platform::linux {
namespace {

using ::testing::ElementsAre;

constexpr char kShared[] = "org.orvo.dde.orvo_dde_excel";
constexpr char kOwn[] = "org.orvo.dde.orvo_dde_excel_Line2";

// Runs the event loop until `done` or until `ms` have passed; whether it is done. `done`
// runs once per turn, so it may make calls of its own.
// The loop sleeps between events, so that the test's own waiting costs no processor time.
bool runEventsUntil(const std::function<bool()>& done, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    QTimer tick;  // wakes the loop to look again
    tick.start(20);
    for (;;) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void runEventsFor(int ms) {
    runEventsUntil([] { return false; }, ms);
}

// A session bus daemon listening on a socket in a folder of its own, which any user may
// reach; it can be killed and started again on the same address. The address is one per
// process: the bus library reads the session bus's address once.
class OwnBusDaemon {
  public:
    OwnBusDaemon() {
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>" +
            address().toUtf8() +
            "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
    }
    ~OwnBusDaemon() { kill(); }

    QString address() const { return QStringLiteral("unix:path=") + socketPath(); }

    // Returns once the daemon listens (it prints its address then).
    bool start() {
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
             QStringLiteral("--config-file=") + folder_.filePath(QStringLiteral("bus.conf"))});
        return daemon_.waitForReadyRead(5000) &&
               QFile::setPermissions(socketPath(), QFile::ReadOther | QFile::WriteOther |
                                                       QFile::ReadOwner | QFile::WriteOwner);
    }
    void kill() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
        QFile::remove(socketPath());
    }

  private:
    QString socketPath() const { return folder_.filePath(QStringLiteral("bus")); }

    static inline QTemporaryDir folder_;
    QProcess daemon_;
};

// The plug-in's services on the test's daemon, as main() builds them: a client and a
// source that serves the shared name and a named copy's own, with the commands it took.
class DbusDdeOwnBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().toUtf8());
        source = std::make_unique<DbusDdeSource>();
        client = std::make_unique<DbusDdeClient>();
        source->onExecute = [this](const std::string& command) {
            commands.push_back(command);
            return platform::ExecuteAnswer::Queued;
        };
        source->onShowWindow.connect([this] { ++windowRequests; });
        ASSERT_TRUE(source->serve("orvo-dde-excel", "VESTRAL"));
        ASSERT_TRUE(source->serve("orvo-dde-excel_Line2", "VESTRAL"));
    }
    void TearDown() override {
        client.reset();
        source.reset();
    }

    // Opens VESTRAL on `application` and sends `command`: the outcome of the execute. The
    // source answers on this thread, so the calls wait in the event loop.
    DdeOutcome execute(const char* application, const std::string& command) {
        std::vector<DdeOutcome> outcomes;
        const auto note = [&outcomes](DdeOutcome outcome) { outcomes.push_back(outcome); };
        client->initiate(application, "VESTRAL", note);
        client->execute(command, note);
        runEventsUntil([&] { return outcomes.size() == 2; });
        return outcomes.size() == 2 ? outcomes[1] : DdeOutcome::NoAnswer;
    }

    OwnBusDaemon daemon;
    std::unique_ptr<DbusDdeSource> source;
    std::unique_ptr<DbusDdeClient> client;
    std::vector<std::string> commands;
    int windowRequests = 0;
};

// A connection of the test's own asks the daemon, between turns of the event loop.
class DaemonProbe {
  public:
    explicit DaemonProbe(const QString& address) {
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("probe")));
    }
    ~DaemonProbe() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    }
    bool owned(const char* name) {
        return bus_->interface() != nullptr &&
               bus_->interface()->isServiceRegistered(QString::fromLatin1(name)).value();
    }
    // Calls ShowWindow on the shared name; whether it was answered without an error.
    bool showWindow() {
        QDBusPendingCall call = bus_->asyncCall(QDBusMessage::createMethodCall(
            QString::fromLatin1(kShared), dde_bus::kPluginPath, dde_bus::kPluginInterface,
            QStringLiteral("ShowWindow")));
        runEventsUntil([&] { return call.isFinished(); });
        return call.isFinished() && !call.isError();
    }

  private:
    std::unique_ptr<QDBusConnection> bus_;
};

TEST_F(DbusDdeOwnBusTest, EverythingComesBackWhenTheBusIsBack) {
    ASSERT_EQ(execute("orvo-dde-excel", "before"), DdeOutcome::Accepted);

    daemon.kill();
    runEventsFor(300);  // both sides notice the loss
    EXPECT_EQ(execute("orvo-dde-excel", "away"), DdeOutcome::Unreachable)
        << "calls made while the bus is away complete at once";

    ASSERT_TRUE(daemon.start());
    DaemonProbe probe(daemon.address());
    // Back within five seconds of the bus, without any call to wake them.
    EXPECT_TRUE(runEventsUntil([&] { return probe.owned(kShared) && probe.owned(kOwn); }))
        << "the shared name and the copy's own are owned again";
    EXPECT_TRUE(runEventsUntil([&] {
        return execute("orvo-dde-excel", "again") == DdeOutcome::Accepted;
    })) << "the client's calls resume";
    EXPECT_EQ(execute("orvo-dde-excel_Line2", "own"), DdeOutcome::Accepted);
    EXPECT_TRUE(probe.showWindow());
    EXPECT_THAT(commands, ElementsAre("before", "again", "own"));
    EXPECT_EQ(windowRequests, 1);
}

TEST_F(DbusDdeOwnBusTest, NothingSpinsWhileTheBusIsAway) {
    daemon.kill();
    const std::clock_t cpuBefore = std::clock();
    runEventsFor(2000);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.5) << "the retries wait between tries";
}

// Commands and the window request act for the user: a program of another user is refused.
// The daemon admits every user; the other user's caller runs under setpriv as nobody.
TEST_F(DbusDdeOwnBusTest, CallersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a caller as another user needs root";
    struct Case {
        const char* label;
        QStringList call;           // gdbus's --object-path onwards
        bool acceptedFromThisUser;  // this user's call is answered without an error
    };
    const QStringList execute{"--object-path", "/org/orvo/dde", "--method",
                              "org.orvo.dde.Server.Execute", "VESTRAL"};
    const std::vector<Case> cases = {
        {"Execute", execute + QStringList{"b'from-caller'"}, true},
        {"Poke",
         {"--object-path", "/org/orvo/dde", "--method", "org.orvo.dde.Server.Poke", "VESTRAL",
          "R1C1", "b'x'"},
         false},  // pokes are refused to everyone
        {"ShowWindow",
         {"--object-path", "/org/orvo/dde/plugin", "--method", "org.orvo.dde.Plugin.ShowWindow"},
         true},
    };
    const auto call = [this](const QStringList& user, const QStringList& arguments) {
        QProcess gdbus;
        gdbus.start(user.value(0, QStringLiteral("gdbus")),
                    user.mid(1) + QStringList{"call", "--session", "--dest", kShared} + arguments);
        runEventsUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 10000);
        gdbus.waitForFinished(100);
        return std::pair(gdbus.exitCode(), QString::fromLocal8Bit(gdbus.readAllStandardError()));
    };
    const QStringList nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "gdbus"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [otherStatus, otherError] = call(nobody, c.call);
        EXPECT_NE(otherStatus, 0);
        EXPECT_TRUE(otherError.contains(QStringLiteral("AccessDenied")))
            << otherError.toStdString();
        const auto [ownStatus, ownError] = call({}, c.call);
        EXPECT_EQ(ownStatus == 0, c.acceptedFromThisUser) << ownError.toStdString();
    }
    EXPECT_THAT(commands, ElementsAre("from-caller")) << "only this user's command went on";
    EXPECT_EQ(windowRequests, 1);
}

// Records go to a sheet of this program's user only. The daemon admits every user; a sheet
// of another user runs under setpriv as nobody and owns the sheet's name, before and after
// a sheet of this user did: it is not reachable, takes no record, and standard error says
// so once for each such owner.
TEST_F(DbusDdeOwnBusTest, ASheetOfAnotherUserIsNotReachable) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a sheet as another user needs root";
    constexpr unsigned kNobody = 65534;
    // An opening and a poke sent together, as a record's calls go: their outcomes.
    const auto record = [this] {
        std::vector<DdeOutcome> outcomes;
        const auto note = [&outcomes](DdeOutcome outcome) { outcomes.push_back(outcome); };
        client->initiate("Scripted", "[Book.xlsx]Sheet1", note);
        client->poke("R1C1", "record", note);
        runEventsUntil([&] { return outcomes.size() == 2; });
        return outcomes;
    };
    const auto refusalsIn = [](const std::string& said) {
        int lines = 0;
        for (std::size_t at = 0; (at = said.find("another user", at)) != std::string::npos; ++at)
            ++lines;
        return lines;
    };
    struct Step {
        const char* label;
        std::optional<unsigned> user;  // of the sheet; this program's when none
        DdeOutcome outcome;
        int refusalsSaid;
    };
    const Step steps[] = {
        {"another user's sheet", kNobody, DdeOutcome::Unreachable, 1},
        {"this user's sheet takes the name", std::nullopt, DdeOutcome::Accepted, 0},
        {"another user's sheet takes it back", kNobody, DdeOutcome::Unreachable, 1},
        {"this user's sheet again", std::nullopt, DdeOutcome::Accepted, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        testing::ScriptedSheetProcess sheet({}, step.user);
        ASSERT_TRUE(sheet.ready());
        ::testing::internal::CaptureStderr();
        EXPECT_THAT(record(), ElementsAre(step.outcome, step.outcome));
        EXPECT_THAT(record(), ElementsAre(step.outcome, step.outcome)) << "the next record too";
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(refusalsIn(said), step.refusalsSaid) << said;
        const std::vector<std::string> taken = sheet.methods();
        if (step.outcome == DdeOutcome::Accepted) {
            EXPECT_THAT(taken, ElementsAre("Initiate", "Poke", "Initiate", "Poke"));
        } else {
            // At most an opening, sent to the name before its new owner was known.
            EXPECT_THAT(taken, ::testing::Not(::testing::Contains("Poke")));
        }
    }
}

}  // namespace
}  // namespace orvo::platform::linux
