/*
 * Drives the DBus DDE client on the test thread against servers that answer elsewhere. These are
 * RecordingHandler servers in ThreadedServer, hand-built virtual objects that queue or script
 * their answers, and DbusDdeSource instances. Each server is built, used and destroyed through
 * BusThread::run on its own thread, so the client's blocking Now calls and its queued calls with
 * completions can both be answered. The tests cover topic and name matching without regard to
 * case, conversation state, every byte value, queued bus names, time limits counted from the
 * sheet's silence, deferred answers, completion order, and a lost or absent bus.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>

#include "bus_thread.h"
#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dbus_dde_source.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform::linux {
namespace {

using testing::BusThread;
using ::testing::ElementsAre;
using testing::RecordingHandler;
using testing::ThreadedServer;

// The bus hands a queued name over when it notices that the owner has gone.
bool becomesOwner(ThreadedServer& server) {
    // Polls every 5 ms for up to five seconds; each ownsName call runs on the server's own thread
    // and blocks until it has an answer.
    const QDeadlineTimer deadline(5000);
    while (!server.ownsName() && !deadline.hasExpired()) QThread::msleep(5);
    // Asked once more after the loop, so a name gained just as the deadline passed still counts.
    return server.ownsName();
}

using Completed = std::vector<std::pair<int, DdeOutcome>>;

// A completion that adds its call's number and outcome to `completed`.
DdeClient::Completion noteIn(Completed& completed, int call) {
    // The call number is copied, but `completed` is held by reference, so the vector must outlive
    // every call given this completion.
    return [&completed, call](DdeOutcome outcome) { completed.emplace_back(call, outcome); };
}

// Runs the event loop until `done`, or until five seconds have passed; whether it is done.
bool runEventsUntil(const std::function<bool()>& done) {
    // Five seconds is far past any limit the tests set, so a false result means a call never
    // completed.
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Checked again after the loop, so work done in the last turn of the loop is not reported as a
    // timeout.
    return done();
}

// Both ends are included, so 0x80 to 0xFF gives 128 bytes and 0x00 to 0xFF gives 256; values above
// 0x7F go through the cast to char unchanged as bytes.
std::string allBytesFrom(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// A client on the test thread talks to a RecordingHandler behind a server for "Excel" on a thread
// of its own.
class DbusDdeClientTest : public ::testing::Test {
  protected:
    // Declared before the server, so it is destroyed after the server that calls it.
    RecordingHandler excel{{"[Book.xlsx]Sheet1", "System"}};
    ThreadedServer server{"Excel", excel};
    DbusDdeClient client;
};

TEST_F(DbusDdeClientTest, InitiateSucceedsOnlyForATopicTheServerServes) {
    ASSERT_TRUE(server.started());
    // The topic matches a served one with different case, and the handler records it exactly as
    // the client sent it.
    EXPECT_EQ(client.initiateNow("Excel", "[BOOK.XLSX]sheet1"), DdeOutcome::Accepted);
    EXPECT_NE(client.initiateNow("Excel", "[Book.xlsx]Sheet2"), DdeOutcome::Accepted);
    // No server exists for Calc, so nothing reaches the handler, and the request list below holds
    // only two entries.
    EXPECT_NE(client.initiateNow("Calc", "[Book.xlsx]Sheet1"),
              DdeOutcome::Accepted);  // nobody serves Calc
    EXPECT_THAT(excel.requests(),
                ElementsAre("Initiate [BOOK.XLSX]sheet1", "Initiate [Book.xlsx]Sheet2"));
}

TEST_F(DbusDdeClientTest, PokeAndExecuteGoToTheTopicOfTheConversation) {
    ASSERT_EQ(client.initiateNow("Excel", "[Book.xlsx]Sheet1"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R5C1:R5C3", "12.5\t04/03/2026\t09:05:30"), DdeOutcome::Accepted);
    // acceptPokes is atomic because the server's thread reads it while this thread sets it.
    excel.acceptPokes = false;
    // A refused poke still reaches the handler and is recorded; only its answer differs.
    EXPECT_NE(client.pokeNow("R6C1:R6C1", "refused"), DdeOutcome::Accepted);

    // A second initiate replaces the first conversation, so the executes below go to System.
    ASSERT_EQ(client.initiateNow("Excel", "System"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("[RUN(\"Macro1\")]"), DdeOutcome::Accepted);
    excel.acceptCommands = false;
    EXPECT_NE(client.executeNow("[RUN(\"Unknown\")]"), DdeOutcome::Accepted);

    EXPECT_THAT(
        excel.requests(),
        ElementsAre("Initiate [Book.xlsx]Sheet1",
                    "Poke [Book.xlsx]Sheet1 R5C1:R5C3 12.5\t04/03/2026\t09:05:30",
                    "Poke [Book.xlsx]Sheet1 R6C1:R6C1 refused", "Initiate System",
                    "Execute System [RUN(\"Macro1\")]", "Execute System [RUN(\"Unknown\")]"));
}

// None of the calls here is recorded except the two initiates; without a live conversation nothing
// else leaves the client.
TEST_F(DbusDdeClientTest, NothingIsSentWithoutAConversation) {
    EXPECT_NE(client.pokeNow("R1C1:R1C1", "x"), DdeOutcome::Accepted);
    EXPECT_NE(client.executeNow("[RUN(\"M\")]"), DdeOutcome::Accepted);
    ASSERT_NE(client.initiateNow("Excel", "[Book.xlsx]Missing"), DdeOutcome::Accepted);
    EXPECT_NE(client.pokeNow("R1C1:R1C1", "x"),
              DdeOutcome::Accepted);  // a refused initiate ends the old conversation
    ASSERT_EQ(client.initiateNow("Excel", "System"), DdeOutcome::Accepted);
    // Ends the conversation on System, so the execute after it is never sent.
    client.terminate();
    EXPECT_NE(client.executeNow("[RUN(\"M\")]"), DdeOutcome::Accepted);
    EXPECT_THAT(excel.requests(), ElementsAre("Initiate [Book.xlsx]Missing", "Initiate System"));
}

// A workbook closed since its conversation was opened: the server answers the calls on
// its topic NoConversation, which is no refusal: the record is sent again once it is back.
TEST_F(DbusDdeClientTest, ACallOnATopicNoLongerServedIsNotReachableNeverRefused) {
    // The handler's close removes the topic, so the server's serves check fails before poke or
    // execute is reached.
    ASSERT_EQ(client.initiateNow("Excel", "[Book.xlsx]Sheet1"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R1C1", "open"), DdeOutcome::Accepted);
    excel.close("[Book.xlsx]Sheet1");
    // NoConversation maps to Unreachable rather than Refused, so a record is kept to be sent
    // again.
    EXPECT_EQ(client.pokeNow("R2C1", "closed"), DdeOutcome::Unreachable);
    ASSERT_EQ(client.initiateNow("Excel", "System"), DdeOutcome::Accepted);
    excel.close("System");
    // The same holds for an execute on System after it was closed.
    EXPECT_EQ(client.executeNow("[RUN(\"M\")]"), DdeOutcome::Unreachable);
    EXPECT_THAT(excel.requests(),
                ElementsAre("Initiate [Book.xlsx]Sheet1", "Poke [Book.xlsx]Sheet1 R1C1 open",
                            "Initiate System"))
        << "nothing on a topic not served is handed on";
}

TEST(DbusDdeEightBitTest, EveryByteArrivesAsSent) {
    // The topic, item and data are built from bytes above 0x7F, and the data also from control
    // bytes and NUL. Recorded requests are compared byte for byte, so any byte altered on the way
    // would show.
    const std::string topic = "[" + allBytesFrom(0x80, 0xFF) + "]S";
    const std::string item = allBytesFrom(0x80, 0xFF);
    const std::string data = allBytesFrom(0x00, 0xFF);
    const std::string command = allBytesFrom(0x01, 0xFF);  // a command ends at a NUL
    RecordingHandler handler{{topic}};
    ThreadedServer server{"Excel", handler};
    DbusDdeClient client;
    // Each step must succeed, or the recorded requests below would not line up.
    ASSERT_EQ(client.initiateNow("Excel", topic), DdeOutcome::Accepted);
    ASSERT_EQ(client.pokeNow(item, data), DdeOutcome::Accepted);
    ASSERT_EQ(client.executeNow(command), DdeOutcome::Accepted);
    EXPECT_THAT(handler.requests(),
                ElementsAre("Initiate " + topic, "Poke " + topic + " " + item + " " + data,
                            "Execute " + topic + " " + command));
}

TEST(DbusDdeNameTest, ApplicationNamesMatchWithoutRegardToCase) {
    // Two servers whose application names map to different bus names: "EXCEL" keeps its case, and
    // "orvo-dde-excel" has its dashes turned to underscores.
    RecordingHandler upper{{"T"}}, lower{{"T"}};
    ThreadedServer upperServer{"EXCEL", upper};
    ThreadedServer lowerServer{"orvo-dde-excel", lower};
    DbusDdeClient client;
    // All three spellings reach the "EXCEL" server, which is why `upper` records three requests.
    for (const char* application : {"Excel", "excel", "EXCEL"})
        EXPECT_EQ(client.initiateNow(application, "T"), DdeOutcome::Accepted) << application;
    EXPECT_EQ(client.initiateNow("ORVO-DDE-EXCEL", "T"), DdeOutcome::Accepted);
    // "Excel2" names neither server, so neither handler records it.
    EXPECT_NE(client.initiateNow("Excel2", "T"), DdeOutcome::Accepted);
    EXPECT_EQ(upper.requests().size(), 3u);
    EXPECT_EQ(lower.requests().size(), 1u);
}

TEST(DbusDdeNameTest, AConversationEndsWithItsServer) {
    RecordingHandler first{{"T"}};
    // Held in a unique_ptr so that it can be destroyed in the middle of the test.
    auto server = std::make_unique<ThreadedServer>("Excel", first);
    DbusDdeClient client;
    ASSERT_EQ(client.initiateNow("Excel", "T"), DdeOutcome::Accepted);
    // Destroying the ThreadedServer drops its bus connection, and the bus takes back the name
    // "Excel" held.
    server.reset();
    RecordingHandler second{{"T"}};
    ThreadedServer successor{"Excel", second};
    // The successor may wait in the name's queue until the bus has released the first owner.
    ASSERT_TRUE(becomesOwner(successor));
    EXPECT_NE(client.pokeNow("R1C1", "x"),
              DdeOutcome::Accepted);  // the conversation was with the first server
    // A fresh initiate reaches the successor, and the poke after it goes to the new conversation.
    EXPECT_EQ(client.initiateNow("Excel", "T"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R1C1", "x"), DdeOutcome::Accepted);
    // The successor saw only the new initiate and poke; the poke refused before them never reached
    // it.
    EXPECT_EQ(second.requests().size(), 2u);
}

TEST(DbusDdeTimeoutTest, AServerThatNeverAnswersFailsTheCallWithinTheBound) {
    // The server's requests are handled on this thread, which is the one that waits:
    // its answers can never come.
    RecordingHandler handler{{"T"}};
    {
        // The server uses a connection of this thread named "stuck", so its handler can run only
        // when this thread returns to its event loop.
        DbusDdeServer stuck(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stuck"),
                            "Stuck", handler);
        ASSERT_TRUE(stuck.start());
        DbusDdeClient client;
        // The first limit applies to initiate and poke calls, the second to execute, judging by
        // how the slow-sheet cases use them.
        client.setTimeLimits({std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
        QElapsedTimer clock;
        clock.start();
        // initiateNow blocks this thread, so the server cannot answer, and the call ends by its
        // 200 ms limit.
        EXPECT_EQ(client.initiateNow("Stuck", "T"), DdeOutcome::NoAnswer);
        // Allows generous slack over 200 ms while still showing the call did not wait
        // indefinitely.
        EXPECT_LT(clock.elapsed(), 2000);
        // The server takes the call late; its answer finds nobody waiting.
        EXPECT_TRUE(runEventsUntil([&handler] { return !handler.requests().empty(); }));
    }
    // Dropped only after the block has destroyed the server that used the connection.
    QDBusConnection::disconnectFromBus("stuck");
}

// A spreadsheet program that takes one call at a time, in the order they come, as a real
// one does: each call is answered its method's delay after the answer before it; an execute
// of "[never]" is never answered, and nothing after it either (the sheet hangs).
class OneAtATimeSheet final : public QDBusVirtualObject {
  public:
    // Delays are counted from the previous answer, not from when a call arrived. For example,
    // three pokes of 60 ms arriving together are answered at 60, 120 and 180 ms.
    OneAtATimeSheet(QDBusConnection bus, std::chrono::milliseconds poke,
                    std::chrono::milliseconds execute)
        : bus_(std::move(bus)), poke_(poke), execute_(execute) {
        // One timeout answers exactly one call; the next timer is started only after that answer
        // is sent.
        next_.setSingleShot(true);
        QObject::connect(&next_, &QTimer::timeout, [this] { answerOldest(); });
    }
    // Reached by the client as application "Serial", whose bus name is org.orvo.dde.Serial.
    bool start() {
        return bus_.registerVirtualObject(dde_bus::kObjectPath, this) &&
               bus_.registerService(QStringLiteral("org.orvo.dde.Serial"));
    }
    // Returning true claims every message, so the library sends no reply of its own and only
    // answerOldest replies.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        queue_.push_back(message);
        // A timer starts here only when this message is alone in the queue. Otherwise answerOldest
        // moves on, or a hung "[never]" at the front holds everything.
        if (!next_.isActive() && queue_.size() == 1) startOldest();
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

  private:
    // Chooses the delay for the front call; called again after each answer, so calls are served
    // strictly one at a time in arrival order.
    void startOldest() {
        if (queue_.empty()) return;
        const QDBusMessage& call = queue_.front();
        // An Execute carries the topic first and the command second, so value(1) is the command.
        if (call.member() == QLatin1String("Execute") &&
            call.arguments().value(1).toByteArray() == "[never]")
            return;
        // Initiate and other methods still go through the timer with no delay, so their answer is
        // sent in a later turn of the sheet's event loop.
        next_.start(call.member() == QLatin1String("Poke")      ? poke_
                    : call.member() == QLatin1String("Execute") ? execute_
                                                                : std::chrono::milliseconds(0));
    }
    // Sends an empty success reply to the oldest call, removes it, and starts the next one.
    void answerOldest() {
        bus_.send(queue_.front().createReply());
        queue_.pop_front();
        startOldest();
    }

    QDBusConnection bus_;
    std::chrono::milliseconds poke_, execute_;
    // Holds calls received but not yet answered, the front one being served.
    std::deque<QDBusMessage> queue_;
    // Lives on the thread that built the sheet; it is single-shot so that each answer is timed on
    // its own.
    QTimer next_;
};

struct SlowSheetCase {
    const char* label;
    int pokeMs, executeMs;  // what the sheet takes for each
    // The first limit goes to initiate and pokes, the second to the execute.
    int callLimitMs, macroLimitMs;
    // The pokes are queued after the initiate without waiting, and the execute is queued after
    // them.
    int pokes;  // pipelined, then one execute
    const char* command;
    DdeOutcome pokeOutcome, executeOutcome;
};

// Parameterized over SlowSheetCase; each instance is named by its label.
class DbusDdeSlowSheetTest : public ::testing::TestWithParam<SlowSheetCase> {};

// Only silence counts: a sheet working through a queue of calls slower than the limit is
// never taken for a hung one, and a macro has a limit of its own.
TEST_P(DbusDdeSlowSheetTest, ACallIsUnansweredOnlyAfterTheSheetWasSilentForItsLimit) {
    const SlowSheetCase& c = GetParam();
    // The sheet runs on this thread so that its timer keeps answering while the test thread waits
    // in its own event loop.
    BusThread side;
    std::unique_ptr<OneAtATimeSheet> sheet;
    bool started = false;
    // Built on the side thread, so its QTimer and virtual object belong there; run waits until
    // start has returned.
    side.run([&] {
        sheet = std::make_unique<OneAtATimeSheet>(side.bus(), std::chrono::milliseconds(c.pokeMs),
                                                  std::chrono::milliseconds(c.executeMs));
        started = sheet->start();
    });
    ASSERT_TRUE(started);
    DbusDdeClient client;
    client.setTimeLimits(
        {std::chrono::milliseconds(c.callLimitMs), std::chrono::milliseconds(c.macroLimitMs)});
    Completed completed;
    // Numbered 0 for the initiate, 1 to `pokes` for the pokes, and pokes + 1 for the execute, so
    // order and outcome are checked together.
    client.initiate("Serial", "T", noteIn(completed, 0));
    for (int poke = 1; poke <= c.pokes; ++poke) client.poke("R1C1", "x", noteIn(completed, poke));
    client.execute(c.command, noteIn(completed, c.pokes + 1));
    // All calls are queued before this point, so the sheet receives them together and answers them
    // one by one.
    EXPECT_TRUE(runEventsUntil([&client] { return client.callsOut() == 0; }));

    // Each call must complete exactly once: the initiate, every poke and the execute.
    ASSERT_EQ(completed.size(), static_cast<std::size_t>(c.pokes + 2));
    EXPECT_EQ(completed.front(), std::make_pair(0, DdeOutcome::Accepted));
    for (int poke = 1; poke <= c.pokes; ++poke)
        EXPECT_EQ(completed[poke], std::make_pair(poke, c.pokeOutcome)) << "poke " << poke;
    EXPECT_EQ(completed.back(), std::make_pair(c.pokes + 1, c.executeOutcome));
    // Destroyed on its own thread, where its timer lives, before the BusThread ends.
    side.run([&] { sheet.reset(); });
}

// In SlowPokes the twelfth poke is answered after 720 ms, but an answer comes every 60 ms, so 200
// ms of silence never passes. In MacroSlowerThanAPoke the macro's 700 ms is under its 2000 ms
// limit. In MacroPastItsLimit the macro's 1500 ms exceeds 400 ms, while the pokes before it are
// still Accepted. In HangDuringAMacro "[never]" is silent past 400 ms.
INSTANTIATE_TEST_SUITE_P(
    Sheets, DbusDdeSlowSheetTest,
    ::testing::Values(
        // Twelve pokes of 60 ms wait 720 ms in the sheet's queue: far past a 200 ms limit.
        SlowSheetCase{"SlowPokes", 60, 0, 200, 200, 12, "[RUN(\"M\")]", DdeOutcome::Accepted,
                      DdeOutcome::Accepted},
        SlowSheetCase{"MacroSlowerThanAPoke", 10, 700, 200, 2000, 3, "[RUN(\"M\")]",
                      DdeOutcome::Accepted, DdeOutcome::Accepted},
        SlowSheetCase{"MacroPastItsLimit", 10, 1500, 200, 400, 3, "[RUN(\"M\")]",
                      DdeOutcome::Accepted, DdeOutcome::NoAnswer},
        SlowSheetCase{"HangDuringAMacro", 10, 0, 200, 400, 3, "[never]", DdeOutcome::Accepted,
                      DdeOutcome::NoAnswer}),
    [](const ::testing::TestParamInfo<SlowSheetCase>& param) { return param.param.label; });

// Behind a call the sheet never answers, every call is judged once the sheet has been
// silent for its limit: a hung sheet costs one limit, not one per call.
TEST(DbusDdeSilenceTest, CallsBehindAHangFailTogether) {
    // A sheet with no delays, so the hang of "[never]" is the only silence.
    BusThread side;
    std::unique_ptr<OneAtATimeSheet> sheet;
    bool started = false;
    side.run([&] {
        sheet = std::make_unique<OneAtATimeSheet>(side.bus(), std::chrono::milliseconds(0),
                                                  std::chrono::milliseconds(0));
        started = sheet->start();
    });
    ASSERT_TRUE(started);
    DbusDdeClient client;
    // Five calls that each waited a full limit of 300 ms in turn would take 1500 ms, which the
    // bound below rules out.
    client.setTimeLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    Completed completed;
    // Opened with a blocking call first, so the timer below measures only the hung execute and the
    // pokes behind it.
    ASSERT_EQ(client.initiateNow("Serial", "T"), DdeOutcome::Accepted);
    QElapsedTimer clock;
    clock.start();
    // This execute stalls the sheet's queue, so the pokes behind it are received but never
    // answered.
    client.execute("[never]", noteIn(completed, 1));
    for (int poke = 2; poke <= 5; ++poke) client.poke("R1C1", "x", noteIn(completed, poke));
    EXPECT_TRUE(runEventsUntil([&client] { return client.callsOut() == 0; }));
    // Under 1500 ms shows the five calls failed after one silence of about 300 ms, not one limit
    // each.
    EXPECT_LT(clock.elapsed(), 1500);
    // The pokes fail in call order after the hung execute, all with NoAnswer.
    EXPECT_EQ(completed, (Completed{{1, DdeOutcome::NoAnswer},
                                    {2, DdeOutcome::NoAnswer},
                                    {3, DdeOutcome::NoAnswer},
                                    {4, DdeOutcome::NoAnswer},
                                    {5, DdeOutcome::NoAnswer}}));
    side.run([&] { sheet.reset(); });
}

// Answers each request a little later, from the server's event loop: accepts the topic,
// data or command "yes"; never answers the command "never".
class LaterHandler final : public DeferredDdeHandler {
  public:
    // The handler returns at once and answers later through `answer`, so the server's thread is
    // free between a call and its answer.
    void initiate(const std::string& topic, Answer answer) override {
        later(topic == "yes", std::move(answer));
    }
    void poke(const std::string&, const std::string&, const std::string& data,
              Answer answer) override {
        later(data == "yes", std::move(answer));
    }
    void execute(const std::string&, const std::string& command, Answer answer) override {
        // For "never" the answer is dropped without being called, so the client can end the call
        // only by its time limit.
        if (command != "never") later(command == "yes", std::move(answer));
    }

  private:
    // The single-shot timer fires 20 ms later in the calling thread's event loop, which is the
    // server's BusThread.
    static void later(bool accepted, Answer answer) {
        QTimer::singleShot(20, [accepted, answer] { answer(acceptedOrRefused(accepted)); });
    }
};

TEST(DbusDdeDeferredTest, AnswersGivenLaterReachTheClient) {
    LaterHandler handler;
    BusThread side;
    std::unique_ptr<DbusDdeServer> server;
    bool started = false;
    side.run([&] {
        // Built on the side thread, so LaterHandler's timers run in that thread's event loop.
        server = std::make_unique<DbusDdeServer>(side.bus(), "Later", handler);
        started = server->start();
    });
    ASSERT_TRUE(started);
    DbusDdeClient client;
    // The topic "no" is answered as not accepted after 20 ms, so the call is not Accepted.
    EXPECT_NE(client.initiateNow("Later", "no"), DdeOutcome::Accepted);
    ASSERT_EQ(client.initiateNow("Later", "yes"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R1C1", "yes"), DdeOutcome::Accepted);
    EXPECT_NE(client.pokeNow("R1C1", "no"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("yes"), DdeOutcome::Accepted);
    // Shortened only here, so the calls before it run under the client's default limits.
    client.setTimeLimits({std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
    // Ends by the 200 ms limit, since the handler never answers "never".
    EXPECT_NE(client.executeNow("never"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("yes"),
              DdeOutcome::Accepted);  // the unanswered call holds nothing up
    // Destroyed on the thread that built it, before the handler it refers to.
    side.run([&] { server.reset(); });
}

TEST(DbusDdeQueueTest, ASecondServerTakesTheNameWhenTheFirstEnds) {
    RecordingHandler first{{"T"}}, second{{"T"}};
    ThreadedServer firstServer{"Excel", first};
    // Asks for the same name after the first server, so it waits in the bus's queue.
    ThreadedServer secondServer{"Excel", second};
    ASSERT_TRUE(firstServer.started());
    ASSERT_TRUE(secondServer.started());  // waiting in the queue counts as started
    // Queued but not yet owning the name.
    EXPECT_FALSE(secondServer.ownsName());

    DbusDdeClient client;
    EXPECT_EQ(client.initiateNow("Excel", "T"), DdeOutcome::Accepted);
    // Drops the first server's connection without releasing the name, as happens when a program
    // ends; the bus then passes the name to the next in the queue.
    firstServer.stop();
    ASSERT_TRUE(becomesOwner(secondServer));
    EXPECT_EQ(client.initiateNow("Excel", "T"), DdeOutcome::Accepted);
    // Each handler saw exactly one initiate: the first before it stopped, the second after taking
    // over.
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);
}

// A spreadsheet program on its own thread whose answers follow what it is sent: the
// topic "T" opens and "busy" is busy; a poke's data "ok" is taken, "refuse" refused,
// "busy" busy, and "hang" never answered.
class ScriptedSheet final : public QDBusVirtualObject {
  public:
    explicit ScriptedSheet(QDBusConnection bus) : bus_(std::move(bus)) {}
    bool start() {
        return bus_.registerVirtualObject(dde_bus::kObjectPath, this) &&
               bus_.registerService(QStringLiteral("org.orvo.dde.Scripted"));
    }
    // The answer comes from the call itself. For Poke it is the data. For Initiate, "T" becomes
    // "ok", and any topic other than "ok" or "busy" becomes "none". For other methods it is the
    // first argument. For example, Initiate "Missing" becomes "none", which answers
    // NoConversation.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> arguments = message.arguments();
        QString answer = arguments.value(0).toString();
        if (message.member() == QLatin1String("Poke")) {
            // Poke carries topic, item and data, so index 2 is the data.
            answer = QString::fromLatin1(arguments.value(2).toByteArray());
        } else if (message.member() == QLatin1String("Initiate")) {
            if (answer == QLatin1String("T")) answer = QStringLiteral("ok");
            if (answer != QLatin1String("ok") && answer != QLatin1String("busy"))
                answer = QStringLiteral("none");
        }
        {
            // Requests are written on the sheet's thread and read on the test thread, so both
            // sides take the lock.
            std::lock_guard lock(mutex_);
            requests_.push_back(message.member().toStdString() + " " + answer.toStdString());
        }
        // Any answer other than the four handled here, such as "hang", gets no reply at all, so
        // the client's limit decides the outcome.
        if (answer == QLatin1String("ok")) connection.send(message.createReply());
        if (answer == QLatin1String("refuse"))
            connection.send(message.createErrorReply(dde_bus::kNotProcessed, "refused"));
        if (answer == QLatin1String("busy"))
            connection.send(message.createErrorReply(dde_bus::kBusy, "busy"));
        if (answer == QLatin1String("none"))
            connection.send(message.createErrorReply(dde_bus::kNoConversation, "no topic"));
        // Claims the message so the library adds no reply of its own.
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

class DbusDdeAsyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sheet is built on the side thread and answers there; run waits until start has
        // returned.
        side.run([&] {
            sheet = std::make_unique<ScriptedSheet>(side.bus());
            started = sheet->start();
        });
        ASSERT_TRUE(started);
        // A 300 ms limit keeps the hung calls in these tests short.
        client.setTimeLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    }
    void TearDown() override {
        // The sheet is destroyed on its own thread before the BusThread member is destroyed.
        side.run([&] { sheet.reset(); });
    }
    // Every completion writes into the fixture's `completed` list under the call number given.
    DdeClient::Completion note(int call) { return noteIn(completed, call); }
    // Runs the event loop until every call has completed, or five seconds have passed.
    bool settled() {
        return runEventsUntil([this] { return client.callsOut() == 0; });
    }

    BusThread side;
    std::unique_ptr<ScriptedSheet> sheet;
    bool started = false;
    DbusDdeClient client;
    Completed completed;
};

TEST_F(DbusDdeAsyncTest, EachAnswerOfTheServerGivesItsOutcome) {
    // No process owns a name for Nobody, so the call ends Unreachable without a time limit.
    EXPECT_EQ(client.initiateNow("Nobody", "T"), DdeOutcome::Unreachable);
    // "Missing" becomes "none", and NoConversation is reported as Unreachable.
    EXPECT_EQ(client.initiateNow("Scripted", "Missing"), DdeOutcome::Unreachable);
    EXPECT_EQ(client.initiateNow("Scripted", "busy"), DdeOutcome::Busy);
    // The application matches the lower-case bus name regardless of case.
    ASSERT_EQ(client.initiateNow("SCRIPTED", "T"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R1C1", "ok"), DdeOutcome::Accepted);
    // The kNotProcessed error maps to Refused, kBusy to Busy, and no reply within 300 ms to
    // NoAnswer.
    EXPECT_EQ(client.pokeNow("R1C1", "refuse"), DdeOutcome::Refused);
    EXPECT_EQ(client.pokeNow("R1C1", "busy"), DdeOutcome::Busy);
    EXPECT_EQ(client.pokeNow("R1C1", "hang"), DdeOutcome::NoAnswer);
    EXPECT_EQ(client.pokeNow("R1C1", "ok"), DdeOutcome::Accepted)
        << "the hung call holds nothing up";
}

// The calls go out at once, one after another, and complete in the order they were made,
// also when a later one is answered first.
TEST_F(DbusDdeAsyncTest, CallsGoOutTogetherAndCompleteInOrder) {
    // Counts event-loop turns on the test thread while the calls are in flight.
    QTimer windowTimer;
    int ticks = 0;
    QObject::connect(&windowTimer, &QTimer::timeout, [&] { ++ticks; });
    windowTimer.start(10);

    // None of these calls waits: all six are sent before any answer arrives.
    client.initiate("Scripted", "T", note(0));
    client.poke("R1C1", "hang", note(1));
    client.poke("R2C1", "ok", note(2));
    client.poke("R3C1", "refuse", note(3));
    client.initiate("Scripted", "busy", note(4));
    client.poke("R4C1", "ok", note(5));  // sent behind a busy opening: the sheet took it
    EXPECT_TRUE(completed.empty()) << "no completion runs inside its call";
    // Counts calls sent whose completions have not run yet.
    EXPECT_EQ(client.callsOut(), 6u);

    ASSERT_TRUE(settled());
    // Calls 2 and 3 are answered almost at once, but their completions wait for call 1 to end by
    // NoAnswer after 300 ms, keeping call order.
    EXPECT_EQ(completed, (Completed{{0, DdeOutcome::Accepted},
                                    {1, DdeOutcome::NoAnswer},
                                    {2, DdeOutcome::Accepted},
                                    {3, DdeOutcome::Refused},
                                    {4, DdeOutcome::Busy},
                                    {5, DdeOutcome::Accepted}}));
    // A window that waited in the call would see no tick at all; a loaded machine (the
    // sanitizer suite beside a build) may see few of the thirty.
    EXPECT_GE(ticks, 3) << "the event loop ran while the hung call waited";
    // Every call reached the sheet, including the poke sent behind the busy opening.
    EXPECT_THAT(sheet->requests(), ElementsAre("Initiate ok", "Poke hang", "Poke ok", "Poke refuse",
                                               "Initiate busy", "Poke ok"));
}

TEST_F(DbusDdeAsyncTest, CallsWithoutAConversationCompleteAfterTheCallsBeforeThem) {
    client.initiate("Scripted", "T", note(0));
    client.poke("R1C1", "hang", note(1));
    // Ends the conversation while poke 1 is still waiting for its answer.
    client.terminate();
    client.poke("R2C1", "ok", note(2));  // no conversation: never sent
    ASSERT_TRUE(settled());
    // Call 2 was never sent, yet it completes only after call 1 ends by its limit, so order holds.
    EXPECT_EQ(completed, (Completed{{0, DdeOutcome::Accepted},
                                    {1, DdeOutcome::NoAnswer},
                                    {2, DdeOutcome::Unreachable}}));
    // Only the calls made before terminate reached the sheet.
    EXPECT_THAT(sheet->requests(), ElementsAre("Initiate ok", "Poke hang"));
}

// The bus daemon ends while a call waits for its answer: that call, and every call after
// it, completes as Unreachable, long before the time limit.
TEST(DbusDdeLostBusTest, CallsCompleteUnreachableWhenTheBusEnds) {
    QTemporaryDir folder;
    QProcess daemon;
    // A bus daemon of this test alone, with its socket in a temporary folder, so it can be killed.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1"),
                  QStringLiteral("--address=unix:dir=") + folder.path()});
    // --print-address=1 writes the address on standard output once the daemon listens; the next
    // line reads it.
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QByteArray address = daemon.readLine().trimmed();
    // The sheet uses a connection named "lost" to the private daemon and answers in this thread's
    // event loop, since the client's calls here do not block.
    auto bus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("lost"));
    ScriptedSheet sheet(bus);
    ASSERT_TRUE(sheet.start());

    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The variable names the private daemon only while the client is built, and the old value is
    // restored right after.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    DbusDdeClient client;
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    // Limits of 30 seconds ensure any Unreachable below comes from the lost bus, not a time limit.
    client.setTimeLimits({std::chrono::seconds(30), std::chrono::seconds(30)});
    Completed completed;
    client.initiate("Scripted", "T", noteIn(completed, 0));
    client.poke("R1C1", "hang", noteIn(completed, 1));
    // Waits until the opening is Accepted and the sheet has received the hung poke, so that poke
    // is waiting when the bus ends.
    ASSERT_TRUE(
        runEventsUntil([&] { return completed.size() == 1 && sheet.requests().size() == 2; }));
    daemon.kill();
    ASSERT_TRUE(daemon.waitForFinished(5000));
    // Made after the bus is gone.
    client.poke("R2C1", "ok", noteIn(completed, 2));
    EXPECT_TRUE(runEventsUntil([&] { return client.callsOut() == 0; }));
    EXPECT_EQ(completed, (Completed{{0, DdeOutcome::Accepted},
                                    {1, DdeOutcome::Unreachable},
                                    {2, DdeOutcome::Unreachable}}));
    // A new opening after the loss also fails as Unreachable.
    EXPECT_EQ(client.initiateNow("Scripted", "T"), DdeOutcome::Unreachable);
    // The connection is dropped by name; the sheet is destroyed at the end of the scope.
    QDBusConnection::disconnectFromBus(QStringLiteral("lost"));
}

class DbusDdeSourceTest : public ::testing::Test {
  protected:
    // The source serves the applications on topic VESTRAL from `thread`; its commands are
    // collected there, and each one is taken except "lost" (refused) and "busy". Whether it
    // serves them all.
    static bool serveOn(BusThread& thread, DbusDdeSource& source,
                        std::vector<std::string>& commands,
                        std::initializer_list<const char*> applications = {"orvo-dde-excel"}) {
        // Starts true and is ANDed with each result, so any failed serve makes the whole call
        // fail.
        bool served = true;
        thread.run([&] {
            // Runs on the thread that owns the source's connection, so `commands` is written
            // there; tests read it only after a later run on that thread has returned.
            source.onExecute = [&commands](const std::string& command) {
                commands.push_back(command);
                // "busy" becomes Busy, "lost" becomes NotProcessed, and any other command is
                // Queued.
                if (command == "busy") return ExecuteAnswer::Busy;
                return command == "lost" ? ExecuteAnswer::NotProcessed : ExecuteAnswer::Queued;
            };
            for (const char* application : applications)
                served = source.serve(application, "VESTRAL") && served;
        });
        return served;
    }
    BusThread side;
    // Declared after the BusThread, so the client is destroyed before the thread.
    DbusDdeClient client;
};

TEST_F(DbusDdeSourceTest, AcceptsTheTopicAndHandsOnEveryCommand) {
    auto source = std::make_unique<DbusDdeSource>(side.bus());
    std::vector<std::string> commands;
    ASSERT_TRUE(serveOn(side, *source, commands));

    // The source serves only VESTRAL, so another topic is not accepted.
    EXPECT_NE(client.initiateNow("orvo-dde-excel", "OTHER"), DdeOutcome::Accepted);
    // Both the application and the topic match regardless of case.
    ASSERT_EQ(client.initiateNow("ORVO-DDE-EXCEL", "vestral"), DdeOutcome::Accepted);
    // A byte above 0x7F reaches onExecute unchanged.
    EXPECT_EQ(client.executeNow("START \xE9"), DdeOutcome::Accepted);
    // An empty command is accepted and handed on like any other.
    EXPECT_EQ(client.executeNow(""), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("lost"), DdeOutcome::Refused)
        << "a command that went nowhere is not processed";
    EXPECT_EQ(client.executeNow("busy"), DdeOutcome::Busy) << "one that may be taken later";
    // Pokes are refused, as the source takes only commands.
    EXPECT_NE(client.pokeNow("R1C1", "x"), DdeOutcome::Accepted);
    // Destroyed on its own thread before `commands` is read.
    side.run([&] { source.reset(); });
    EXPECT_THAT(commands, ElementsAre("START \xE9", "", "lost", "busy"));
}

// Only VESTRAL is served, and it takes commands, not data: a call on another topic finds no
// conversation, a poke on VESTRAL is refused.
TEST_F(DbusDdeSourceTest, ACallOnAnotherTopicFindsNoConversation) {
    auto source = std::make_unique<DbusDdeSource>(side.bus());
    std::vector<std::string> commands;
    ASSERT_TRUE(serveOn(side, *source, commands));
    // A raw blocking call on the session bus that returns the error name of the reply, bypassing
    // the client so that the error itself can be checked.
    const auto errorOf = [](const char* method, const QList<QVariant>& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.orvo.dde.orvo_dde_excel"), dde_bus::kObjectPath,
            dde_bus::kInterface, QString::fromLatin1(method));
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call).errorName().toStdString();
    };
    const QByteArray data("x");
    // Poke takes topic, item and data; Execute takes topic and command.
    EXPECT_EQ(errorOf("Poke", {QStringLiteral("OTHER"), QStringLiteral("R1C1"), data}),
              dde_bus::text::kNoConversation);
    EXPECT_EQ(errorOf("Execute", {QStringLiteral("OTHER"), data}), dde_bus::text::kNoConversation);
    // The topic matches VESTRAL regardless of case, but the poke is still refused with
    // kNotProcessed.
    EXPECT_EQ(errorOf("Poke", {QStringLiteral("vestral"), QStringLiteral("R1C1"), data}),
              dde_bus::text::kNotProcessed);
    side.run([&] { source.reset(); });
    // Neither the refused poke nor the calls on another topic reached onExecute.
    EXPECT_TRUE(commands.empty());
}

// A command string ends at its first NUL, as gdbus's b'...' notation sends one behind it.
TEST_F(DbusDdeSourceTest, CommandEndsAtItsFirstNul) {
    auto source = std::make_unique<DbusDdeSource>(side.bus());
    std::vector<std::string> commands;
    ASSERT_TRUE(serveOn(side, *source, commands));
    ASSERT_EQ(client.initiateNow("orvo-dde-excel", "VESTRAL"), DdeOutcome::Accepted);
    using namespace std::string_literals;
    // Traced against the expected list, "[Print]\0" gives "[Print]", "A\0B\0" gives "A", and
    // "\0tail" gives the empty command. The last string holds no NUL and arrives whole.
    for (const std::string& sent : {"[Print]\0"s, "A\0B\0"s, "\0tail"s, "\xDD\xFE\x01"s})
        EXPECT_EQ(client.executeNow(sent), DdeOutcome::Accepted);
    side.run([&] { source.reset(); });
    EXPECT_THAT(commands, ElementsAre("[Print]", "A", "", "\xDD\xFE\x01"));
}

TEST_F(DbusDdeSourceTest, ASecondCopyWaitsForTheName) {
    auto first = std::make_unique<DbusDdeSource>(side.bus());
    BusThread otherSide;
    // Each source has its own connection on its own thread, so the two compete for the same name.
    auto second = std::make_unique<DbusDdeSource>(otherSide.bus());
    std::vector<std::string> firstCommands, secondCommands;
    EXPECT_TRUE(serveOn(side, *first, firstCommands));
    // Waiting in the name's queue counts as serving.
    EXPECT_TRUE(serveOn(otherSide, *second, secondCommands));
    ASSERT_EQ(client.initiateNow("orvo-dde-excel", "VESTRAL"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("A"), DdeOutcome::Accepted);
    side.run([&] { first.reset(); });  // leaves the name: the second copy takes it at once
    // A new opening is needed because the old conversation was with the first copy.
    ASSERT_EQ(client.initiateNow("orvo-dde-excel", "VESTRAL"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("B"), DdeOutcome::Accepted);
    otherSide.run([&] { second.reset(); });
    // Each copy received only the commands sent while it held the name.
    EXPECT_THAT(firstCommands, ElementsAre("A"));
    EXPECT_THAT(secondCommands, ElementsAre("B"));
}

// Two named copies: each serves the shared name and its own. The own names reach one copy
// each; the shared name reaches the copy that holds it and then the next one.
TEST_F(DbusDdeSourceTest, NamedCopiesAreReachedOnTheirOwnNames) {
    auto line2 = std::make_unique<DbusDdeSource>(side.bus());
    BusThread otherSide;
    auto line3 = std::make_unique<DbusDdeSource>(otherSide.bus());
    std::vector<std::string> line2Commands, line3Commands;
    ASSERT_TRUE(serveOn(side, *line2, line2Commands, {"orvo-dde-excel", "orvo-dde-excel_Line2"}));
    ASSERT_TRUE(
        serveOn(otherSide, *line3, line3Commands, {"orvo-dde-excel", "orvo-dde-excel_Line3"}));

    // Opens VESTRAL on the application and sends one command; true only when both calls are
    // accepted.
    const auto send = [&](const char* application, const char* command) {
        return client.initiateNow(application, "VESTRAL") == DdeOutcome::Accepted &&
               client.executeNow(command) == DdeOutcome::Accepted;
    };
    EXPECT_TRUE(send("orvo-dde-excel_Line3", "to 3"));
    // An own name matches regardless of case.
    EXPECT_TRUE(send("ORVO-DDE-EXCEL_line2", "to 2"));
    EXPECT_TRUE(send("orvo-dde-excel", "to the holder"));
    // No copy serves Line4.
    EXPECT_NE(client.initiateNow("orvo-dde-excel_Line4", "VESTRAL"), DdeOutcome::Accepted);
    side.run([&] { line2.reset(); });  // line 2 ends: the shared name passes to line 3
    EXPECT_NE(client.initiateNow("orvo-dde-excel_Line2", "VESTRAL"), DdeOutcome::Accepted);
    EXPECT_TRUE(send("orvo-dde-excel", "to the next"));
    otherSide.run([&] { line3.reset(); });
    EXPECT_THAT(line2Commands, ElementsAre("to 2", "to the holder"));
    EXPECT_THAT(line3Commands, ElementsAre("to 3", "to the next"));
}

TEST_F(DbusDdeSourceTest, AnotherCopyCanAskTheHolderToShowItsWindow) {
    auto running = std::make_unique<DbusDdeSource>(side.bus());
    int requests = 0;
    bool served = false;
    side.run([&] {
        // Connected on the source's thread before serving, so no request can arrive unseen.
        running->onShowWindow.connect([&] { ++requests; });
        served = running->serve("orvo-dde-excel", "VESTRAL");
    });
    ASSERT_TRUE(served);

    // Built on the test thread with no bus given and never serving, it only sends ShowWindow to
    // whichever copy holds the name.
    DbusDdeSource starting;
    EXPECT_TRUE(starting.askToShowWindow("orvo-dde-excel"));
    // No process owns that name, so the request fails.
    EXPECT_FALSE(starting.askToShowWindow("orvo-dde-excel_Nobody"));
    side.run([&] { running.reset(); });
    EXPECT_FALSE(starting.askToShowWindow("orvo-dde-excel")) << "no copy runs any more";
    // Only the request that reached the running copy was counted.
    EXPECT_EQ(requests, 1);
}

TEST(DbusDdeNoBusTest, EveryOperationFailsAndTheMissingBusIsReportedOnce) {
    // Without a bus address or display, and with an empty runtime folder, the probe program can
    // find no session bus.
    QTemporaryDir emptyRuntime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("DISPLAY");
    environment.insert("XDG_RUNTIME_DIR", emptyRuntime.path());
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The probe is a separate process, so its environment, unlike this process's, has no bus.
    probe.start(QStringLiteral(ORVO_NO_BUS_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0);
    // Five operations, initiate twice, each reported as 0.
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(),
              "initiate 0\npoke 0\nexecute 0\nserve 0\ninitiate 0\n");
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    // Reported once for all five failed operations, not once per operation.
    EXPECT_EQ(errors.count(QStringLiteral("No D-Bus session bus found")), 1)
        << errors.toStdString();
}

}  // namespace
}  // namespace orvo::platform::linux
