// The bridge's bus side with an office of the test's making: what is refused without the
// office, what reaches it, and how an office that hangs is answered (busy).
#include "calc_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "options.h"

namespace orvo::calc_bridge {
namespace {

using namespace std::chrono_literals;
using platform::linux::DdeAnswer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every call as text and answers `accept`; holds every call while `held`.
class FakeOffice final : public Office {
  public:
    bool reach() override { return record("reach"); }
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
    std::atomic<bool> accept = true;

  private:
    bool record(std::string call) {
        std::unique_lock lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.wait(lock, [this] { return !held_; });
        return accept;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool held_ = false;
};

class CalcBridgeTest : public ::testing::Test {
  protected:
    using Request = std::function<void(platform::linux::DeferredDdeHandler::Answer)>;

    // The answer to a request, waiting for it in the event loop; nullopt when none came.
    static std::optional<DdeAnswer> answerTo(const Request& request) {
        auto answer = std::make_shared<std::optional<DdeAnswer>>();
        request([answer](DdeAnswer given) { *answer = given; });
        const QDeadlineTimer deadline(5000);
        while (!*answer && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return *answer;
    }
    std::optional<DdeAnswer> initiate(const std::string& topic) {
        return answerTo([&](auto answer) { bridge.initiate(topic, std::move(answer)); });
    }
    std::optional<DdeAnswer> poke(const std::string& topic, const std::string& item,
                                  const std::string& data) {
        return answerTo([&](auto answer) { bridge.poke(topic, item, data, std::move(answer)); });
    }
    std::optional<DdeAnswer> execute(const std::string& topic, const std::string& command) {
        return answerTo([&](auto answer) { bridge.execute(topic, command, std::move(answer)); });
    }

    FakeOffice* office = new FakeOffice;
    OfficeWorker worker{std::unique_ptr<Office>(office), 200ms};
    CalcBridge bridge{worker, *spreadsheet_dde::notationOf("french")};
};

TEST_F(CalcBridgeTest, RequestsNoOfficeCouldTakeAreRefusedWithoutIt) {
    const std::pair<std::string, std::optional<DdeAnswer>> cases[] = {
        {"initiate Book.ods", initiate("Book.ods")},
        {"poke in another notation", poke("[Book.ods]Feuil1", "R5C1:R5C3", "x")},
        {"poke on System", poke("System", "L5C1", "x")},
        {"poke without a workbook", poke("Feuil1", "L5C1", "x")},
        {"execute on a workbook", execute("[Book.ods]Feuil1", "[RUN(\"M\")]")},
        {"execute another command", execute("System", "[SAVE()]")},
        {"execute a name with an address in it",
         execute("System", "[RUN(\"M?language=Python&location=share\")]")},
    };
    for (const auto& [request, answer] : cases) EXPECT_EQ(answer, DdeAnswer::Refused) << request;
    EXPECT_EQ(initiate("SYSTEM"), DdeAnswer::Accepted);
    EXPECT_THAT(office->calls(), IsEmpty());
}

TEST_F(CalcBridgeTest, AcceptedRequestsReachTheOfficeInOrderAndCarryItsAnswer) {
    EXPECT_EQ(initiate("C:\\Data\\[Book.ods]Feuil1"), DdeAnswer::Accepted);
    EXPECT_EQ(poke("[Book.ods]Feuil1", "L5C1:L5C3", "12.5\tabc"), DdeAnswer::Accepted);
    EXPECT_EQ(execute("system", "[RUN(\"Count_Record2\")]"), DdeAnswer::Accepted);
    office->accept = false;
    EXPECT_EQ(poke("[Book.ods]Feuil1", "l7c2", "x"), DdeAnswer::Refused);
    EXPECT_THAT(office->calls(), ElementsAre("hasSheet C:\\Data\\|Book.ods|Feuil1",
                                             "paste Book.ods 5,1:5,3 12.5\tabc",
                                             "runMacro Count_Record2", "paste Book.ods 7,2:7,2 x"));
}

TEST_F(CalcBridgeTest, AHungOfficeIsAnsweredBusyAndLateRequestsNeverRun) {
    office->hold();
    std::optional<DdeAnswer> first, second;
    bridge.poke("[Book.ods]Feuil1", "L1C1", "first", [&](DdeAnswer given) { first = given; });
    bridge.poke("[Book.ods]Feuil1", "L2C1", "second", [&](DdeAnswer given) { second = given; });
    const QDeadlineTimer deadline(5000);
    while (!(first && second) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(first, DdeAnswer::Busy);   // the office still holds it
    EXPECT_EQ(second, DdeAnswer::Busy);  // waited behind it past its limit
    office->release();
    EXPECT_EQ(poke("[Book.ods]Feuil1", "L3C1", "third"), DdeAnswer::Accepted);
    EXPECT_THAT(office->calls(),
                ElementsAre("paste Book.ods 1,1:1,1 first", "paste Book.ods 3,1:3,1 third"));
}

TEST(OfficeWorkerTest, StopsWithinItsPatienceEvenWhenTheOfficeHangs) {
    auto* office = new FakeOffice;
    OfficeWorker worker{std::unique_ptr<Office>(office), 5s};
    office->hold();
    worker.submit([](Office& o) { return o.reach(); }, [](DdeAnswer) {});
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

}  // namespace
}  // namespace orvo::calc_bridge
