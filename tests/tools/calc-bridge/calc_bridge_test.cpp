// The bridge's bus side with an office of the test's making: what is refused without the
// office, what reaches it, how each call is answered by the state of its job (running,
// waiting, turned away, office unreachable), and which pipe the bridge will connect to.
#include "calc_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

#include "office_pipe.h"
#include "options.h"

namespace orvo::platform::linux {
void PrintTo(DdeAnswer answer, std::ostream* out) {
    constexpr const char* kNames[] = {"Accepted", "Refused", "Busy", "NoConversation"};
    *out << kNames[static_cast<int>(answer)];
}
}  // namespace orvo::platform::linux

namespace orvo::calc_bridge {
namespace {

using namespace std::chrono_literals;
using platform::linux::DdeAnswer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records the work asked of it as text and refuses work whose text holds "refuse"; holds
// every work while `held`. `reachable` plays LibreOffice running or not; `vanish` plays it
// ending in the middle of the next work, which then fails.
class FakeOffice final : public Office {
  public:
    bool reach() override { return reachable; }
    bool hasSheet(const spreadsheet_dde::WorkbookTopic& topic) override {
        return record("hasSheet " + topic.folder + "|" + topic.name + "|" + topic.sheet);
    }
    bool paste(const spreadsheet_dde::WorkbookTopic& topic, const spreadsheet_dde::CellRange& range,
               std::string_view data) override {
        return record("paste " + topic.name + " " + std::to_string(range.firstRow) + "," +
                      std::to_string(range.firstColumn) + ":" + std::to_string(range.lastRow) +
                      "," + std::to_string(range.lastColumn) + " " + std::string(data));
    }
    bool runMacro(const std::string& name) override { return record("runMacro " + name); }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::atomic<bool> reachable = true;
    std::atomic<bool> vanish = false;

  private:
    bool record(std::string call) {
        std::unique_lock lock(mutex_);
        const bool refused = call.find("refuse") != std::string::npos;
        calls_.push_back(std::move(call));
        changed_.wait(lock, [this] { return !held_; });
        if (vanish.exchange(false)) {
            reachable = false;
            return false;
        }
        return !refused;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool held_ = false;
};

using Answer = platform::linux::DeferredDdeHandler::Answer;
using Request = std::function<void(Answer)>;

void processEventsFor(std::chrono::milliseconds time) {
    const QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class CalcBridgeTest : public ::testing::Test {
  protected:
    // The answer to a request, waiting for it in the event loop; nullopt when none came.
    static std::optional<DdeAnswer> answerTo(const Request& request) {
        auto answer = std::make_shared<std::optional<DdeAnswer>>();
        request([answer](DdeAnswer given) { *answer = given; });
        const QDeadlineTimer deadline(5000);
        while (!*answer && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return *answer;
    }
    Request initiateRequest(const std::string& topic) {
        return [this, topic](Answer answer) { bridge.initiate(topic, std::move(answer)); };
    }
    Request pokeRequest(const std::string& topic, const std::string& item,
                        const std::string& data) {
        return [this, topic, item, data](Answer answer) {
            bridge.poke(topic, item, data, std::move(answer));
        };
    }
    Request executeRequest(const std::string& topic, const std::string& command) {
        return [this, topic, command](Answer answer) {
            bridge.execute(topic, command, std::move(answer));
        };
    }
    std::optional<DdeAnswer> initiate(const std::string& topic) {
        return answerTo(initiateRequest(topic));
    }
    std::optional<DdeAnswer> poke(const std::string& topic, const std::string& item,
                                  const std::string& data) {
        return answerTo(pokeRequest(topic, item, data));
    }
    std::optional<DdeAnswer> execute(const std::string& topic, const std::string& command) {
        return answerTo(executeRequest(topic, command));
    }

    // Two jobs, or 24 bytes of data, may wait behind the running one.
    static constexpr OfficeWorker::Bounds kBounds{2, 24};
    FakeOffice* office = new FakeOffice;
    OfficeWorker worker{std::unique_ptr<Office>(office), kBounds};
    CalcBridge bridge{worker, *spreadsheet_dde::notationOf("french")};
};

// A topic that names no workbook is no conversation; a request no sheet could take on a
// topic it serves is refused.
TEST_F(CalcBridgeTest, RequestsNoOfficeCouldTakeAreAnsweredWithoutIt) {
    const std::tuple<std::string, std::optional<DdeAnswer>, DdeAnswer> cases[] = {
        {"initiate Book.ods", initiate("Book.ods"), DdeAnswer::Refused},
        {"poke in another notation", poke("[Book.ods]Feuil1", "R5C1:R5C3", "x"),
         DdeAnswer::Refused},
        {"poke on System", poke("System", "L5C1", "x"), DdeAnswer::NoConversation},
        {"poke without a workbook", poke("Feuil1", "L5C1", "x"), DdeAnswer::NoConversation},
        {"execute without a workbook", execute("Feuil1", "[RUN(\"M\")]"),
         DdeAnswer::NoConversation},
        {"execute another command", execute("System", "[SAVE()]"), DdeAnswer::Refused},
        {"execute a name with an address in it",
         execute("System", "[RUN(\"M?language=Python&location=share\")]"), DdeAnswer::Refused},
    };
    for (const auto& [request, answer, expected] : cases) EXPECT_EQ(answer, expected) << request;
    EXPECT_EQ(initiate("SYSTEM"), DdeAnswer::Accepted);
    EXPECT_THAT(office->calls(), IsEmpty());
}

TEST_F(CalcBridgeTest, AcceptedRequestsReachTheOfficeInOrderAndCarryItsAnswer) {
    EXPECT_EQ(initiate("C:\\Data\\[Book.ods]Feuil1"), DdeAnswer::Accepted);
    EXPECT_EQ(poke("[Book.ods]Feuil1", "L5C1:L5C3", "12.5\tabc"), DdeAnswer::Accepted);
    EXPECT_EQ(execute("system", "[RUN(\"Count_Record2\")]"), DdeAnswer::Accepted);
    EXPECT_EQ(poke("[Book.ods]Feuil1", "l7c2", "refuse"), DdeAnswer::Refused);
    EXPECT_THAT(office->calls(),
                ElementsAre("hasSheet C:\\Data\\|Book.ods|Feuil1",
                            "paste Book.ods 5,1:5,3 12.5\tabc", "runMacro Count_Record2",
                            "paste Book.ods 7,2:7,2 refuse", "hasSheet |Book.ods|Feuil1"));
}

// A workbook that is not open (closed since its conversation was opened) is no
// conversation, never a refusal: the client opens it again later and the data goes then.
TEST_F(CalcBridgeTest, ACallOnAWorkbookNotOpenFindsNoConversation) {
    // The fake office has no sheet in a workbook whose name says "refuse".
    EXPECT_EQ(poke("[refuse.ods]Feuil1", "L5C1", "x"), DdeAnswer::NoConversation);
    EXPECT_EQ(execute("[refuse.ods]Feuil1", "[RUN(\"M\")]"), DdeAnswer::NoConversation);
    EXPECT_EQ(execute("[Book.ods]Feuil1", "[RUN(\"M\")]"), DdeAnswer::Refused)
        << "macros run on the System topic only";
    EXPECT_THAT(office->calls(),
                ElementsAre("paste refuse.ods 5,1:5,1 x", "hasSheet |refuse.ods|Feuil1",
                            "hasSheet |refuse.ods|Feuil1", "hasSheet |Book.ods|Feuil1"));
}

// A spreadsheet answers a call when its work has ended: a job the office has started is
// answered with its outcome however long it runs, never "busy", and the calls behind it
// wait their turn. Only a call that finds no room in the queue is turned away, at once.
TEST_F(CalcBridgeTest, EachCallIsAnsweredWhenItsJobHasRunAndBusyOnlyWhenNeverStarted) {
    struct Case {
        const char* state;
        Request request;
        DdeAnswer expected;
    };
    const Case cases[] = {
        {"running", pokeRequest("[Book.ods]Feuil1", "L1C1", "running"), DdeAnswer::Accepted},
        {"waiting, then refused by the office", pokeRequest("[Book.ods]Feuil1", "L2C1", "refuse"),
         DdeAnswer::Refused},
        {"past the bytes that may wait",
         pokeRequest("[Book.ods]Feuil1", "L3C1", "thirty bytes of text, no more."),
         DdeAnswer::Busy},
        {"waiting, a macro", executeRequest("System", "[RUN(\"Behind\")]"), DdeAnswer::Accepted},
        {"past the jobs that may wait", initiateRequest("[Book.ods]Feuil1"), DdeAnswer::Busy},
    };
    office->hold();
    std::vector<std::optional<DdeAnswer>> answers(std::size(cases));
    std::vector<std::string> order;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].request([&, i](DdeAnswer given) {
            answers[i] = given;
            order.push_back(cases[i].state);
        });
        // The others come once the office is at work on the first.
        const QDeadlineTimer started(5000);
        while (office->calls().empty() && !started.hasExpired()) std::this_thread::yield();
    }
    // Longer than a client waits for a poke: the office still works on the first job.
    processEventsFor(3500ms);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].expected == DdeAnswer::Busy)
            EXPECT_EQ(answers[i], DdeAnswer::Busy) << cases[i].state;
        else
            EXPECT_EQ(answers[i], std::nullopt) << cases[i].state << " answered while held";
    }
    office->release();
    const QDeadlineTimer deadline(5000);
    while (order.size() < std::size(cases) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answers[i], cases[i].expected) << cases[i].state;
    EXPECT_THAT(
        order, ElementsAre("past the bytes that may wait", "past the jobs that may wait", "running",
                           "waiting, then refused by the office", "waiting, a macro"));
    EXPECT_THAT(office->calls(),
                ElementsAre("paste Book.ods 1,1:1,1 running", "paste Book.ods 2,1:2,1 refuse",
                            "hasSheet |Book.ods|Feuil1", "runMacro Behind"));
    // The first job to wait is taken whatever its size.
    EXPECT_EQ(poke("[Book.ods]Feuil1", "L3C1", "thirty bytes of text, no more."),
              DdeAnswer::Accepted);
}

// LibreOffice not running is a sheet program not running: no conversation, and a poke or a
// command it never started is "busy", so the client keeps it. Work the office started is
// answered by what became of it: a paste cut off by the office's end is not taken (pasting
// it again is harmless), a macro cut off may have run and is not asked for again.
TEST_F(CalcBridgeTest, AnOfficeThatCannotBeReachedIsNoConversationAndStartsNoWork) {
    enum class State { Running, Unreachable, EndsInTheWork };
    struct Case {
        State office;
        const char* request;
        Request send;
        DdeAnswer expected;
    };
    const Case cases[] = {
        {State::Running, "initiate System", initiateRequest("System"), DdeAnswer::Accepted},
        {State::Running, "initiate workbook", initiateRequest("[Book.ods]Feuil1"),
         DdeAnswer::Accepted},
        {State::Running, "poke", pokeRequest("[Book.ods]Feuil1", "L1C1", "x"), DdeAnswer::Accepted},
        {State::Running, "execute", executeRequest("System", "[RUN(\"M\")]"), DdeAnswer::Accepted},
        {State::Unreachable, "initiate System", initiateRequest("System"), DdeAnswer::Refused},
        {State::Unreachable, "initiate workbook", initiateRequest("[Book.ods]Feuil1"),
         DdeAnswer::Refused},
        {State::Unreachable, "poke", pokeRequest("[Book.ods]Feuil1", "L1C1", "x"), DdeAnswer::Busy},
        {State::Unreachable, "execute", executeRequest("System", "[RUN(\"M\")]"), DdeAnswer::Busy},
        {State::EndsInTheWork, "initiate workbook", initiateRequest("[Book.ods]Feuil1"),
         DdeAnswer::Refused},
        {State::EndsInTheWork, "poke", pokeRequest("[Book.ods]Feuil1", "L1C1", "x"),
         DdeAnswer::Busy},
        {State::EndsInTheWork, "execute", executeRequest("System", "[RUN(\"M\")]"),
         DdeAnswer::Refused},
    };
    for (const Case& c : cases) {
        office->reachable = c.office != State::Unreachable;
        office->vanish = c.office == State::EndsInTheWork;
        const std::size_t before = office->calls().size();
        EXPECT_EQ(answerTo(c.send), c.expected) << c.request << ", office " << int(c.office);
        const bool started =
            c.office != State::Unreachable && std::string_view(c.request) != "initiate System";
        EXPECT_EQ(office->calls().size(), before + (started ? 1 : 0))
            << c.request << ", office " << int(c.office);
    }
}

TEST(OfficeWorkerTest, StopsWithinItsPatienceEvenWhenTheOfficeHangs) {
    auto* office = new FakeOffice;
    OfficeWorker worker{std::unique_ptr<Office>(office)};
    office->hold();
    worker.submit([](Office& o) { return platform::linux::acceptedOrRefused(o.runMacro("M")); },
                  [](DdeAnswer) {});
    const QDeadlineTimer deadline(5000);
    while (office->calls().empty() && !deadline.hasExpired()) std::this_thread::yield();
    EXPECT_FALSE(worker.stop(50ms));
    office->release();  // the left thread ends on its own
}

// Without --connect the bridge looks for LibreOffice on a pipe, never on a TCP port, which
// any local user could open to run macros as the office's user.
TEST(OptionsTest, TheConnectionIsAPipeUnlessNamed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "pipe,name=orvo_calc;urp;"},
        {{"--connect", "pipe,name=line2;urp;"}, "pipe,name=line2;urp;"},
        {{"--connect=socket,host=127.0.0.1,port=2002;urp;"},
         "socket,host=127.0.0.1,port=2002;urp;"},
    };
    for (const auto& [arguments, connection] : cases) {
        std::string error;
        const auto options = parseOptions(arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->connection, connection);
    }
}

TEST(BasicNameTest, OnlyPlainBasicNamesAreTaken) {
    const std::pair<const char*, bool> cases[] = {
        {"CountRecord", true}, {"_x1", true},
        {"A", true},           {"", false},
        {"1st", false},        {"Module1.Macro", false},
        {"a b", false},        {"x?language=Python", false},
        {"caf\xE9", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(isBasicName(name), expected) << name;
}

namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
class OfficePipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::path(::testing::TempDir()) / "orvo-pipe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        for (int socket : sockets) ::close(socket);
        fs::remove_all(folder);
    }
    // A listening socket bound at `path`.
    void listenAt(const fs::path& path) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket, 0);
        sockets.push_back(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof(address.sun_path));
        std::copy_n(path.c_str(), path.string().size(), address.sun_path);
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(socket, 1), 0);
    }

    fs::path folder;
    std::vector<int> sockets;
};

TEST_F(OfficePipeTest, OnlyASocketOfTheUsersOwnIsTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a socket to another user takes root";
    constexpr uid_t kAnother = 65534;
    listenAt(folder / "own");
    listenAt(folder / "another's");
    ASSERT_EQ(::chown((folder / "another's").c_str(), kAnother, kAnother), 0);
    fs::create_symlink(folder / "own", folder / "link to own");
    fs::create_symlink(folder / "another's", folder / "link to another's");
    fs::create_symlink(folder / "none", folder / "link to nothing");
    std::ofstream(folder / "file") << "x";
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    using Verdict = PipeCheck::Verdict;
    const struct {
        const char* name;
        Verdict verdict;
        const char* why;
    } cases[] = {
        {"own", Verdict::Own, ""},
        {"none", Verdict::Missing, "no pipe at"},
        {"another's", Verdict::Refused, "belongs to user 65534"},
        {"link to own", Verdict::Refused, "is a symbolic link"},
        {"link to another's", Verdict::Refused, "is a symbolic link"},
        {"link to nothing", Verdict::Refused, "is a symbolic link"},
        {"file", Verdict::Refused, "is not a socket"},
        {"fifo", Verdict::Refused, "is not a socket"},
    };
    for (const auto& c : cases) {
        const PipeCheck check = checkOfficePipe(folder / c.name);
        EXPECT_EQ(check.verdict, c.verdict) << c.name << ": " << check.why;
        EXPECT_THAT(check.why, HasSubstr(c.why)) << c.name;
        if (c.verdict != Verdict::Own) {
            EXPECT_THAT(check.why, HasSubstr((folder / c.name).string())) << c.name;
        }
    }
}

// The pipe's place as LibreOffice's runtime makes it; a name cannot lead elsewhere.
TEST(OfficePipePathTest, IsTheRuntimesNameForThisUser) {
    const std::string uid = std::to_string(::getuid());
    const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    EXPECT_EQ(officePipePath("orvo_calc"), fs::path(folder) / ("OSL_PIPE_" + uid + "_orvo_calc"));
    for (const char* name : {"", "../x", "a/b", "/tmp/x"})
        EXPECT_EQ(officePipePath(name), std::nullopt) << name;
}

}  // namespace
}  // namespace orvo::calc_bridge
