// The scripted sheet's script (which rule answers a call, how long the sheet works on it,
// which rules are refused) and when its answers leave.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "answer_queue.h"
#include "script.h"

namespace orvo::scripted_sheet {
namespace {

using std::chrono::milliseconds;

// Rules read "Method=answer", "N=answer" for the Nth call overall, or "Method#K=answer" for the
// method's Kth call. Here Poke call 3 is Poke's second, so "Poke#2" wins over "Poke=busy", and
// Poke call 4 is Poke's third, so "4=never" wins over "Poke=busy". Short names become full error
// names ("busy", "UnknownObject", "closed"), while a dotted name, "refuse" and "never" are kept as
// written, and a call with no rule gets "accept".
TEST(ScriptedSheetScriptTest, TheMostPreciseRuleAnswersEachCall) {
    Script script;
    for (const char* rule : {"Poke=busy", "4=never", "Poke#2=UnknownObject", "Execute=refuse",
                             "Initiate#1=org.example.Error.Mine", "Poke#4=closed"})
        ASSERT_TRUE(script.addAnswer(rule)) << rule;
    // `number` counts every call so far and `numberOfMethod` counts only calls of that method,
    // both from 1.
    struct Case {
        const char* method;
        int number, numberOfMethod;
        const char* answer;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Initiate", 1, 1, "org.example.Error.Mine"},
             {"Poke", 2, 1, "org.orvo.dde.Error.Busy"},                   // the method's rule
             {"Poke", 3, 2, "org.freedesktop.DBus.Error.UnknownObject"},  // beats the method's
             {"Poke", 4, 3, "never"},                                     // the call number's
             {"Execute", 5, 1, "refuse"},
             {"Initiate", 6, 2, "accept"},                         // no rule
             {"Poke", 7, 4, "org.orvo.dde.Error.NoConversation"},  // a workbook closed
         }) {
        EXPECT_EQ(answerText(script.answerTo(c.method, c.number, c.numberOfMethod)), c.answer)
            << c.method << " call " << c.number;
    }
}

// Delays are in milliseconds. "Poke#2=0" shows that an explicit zero is a rule of its own and
// overrides "Poke=60". Execute call 10, its fourth, has no nth rule, so it falls back to
// "Execute=300".
TEST(ScriptedSheetScriptTest, TheMostPreciseRuleGivesEachCallItsDelay) {
    Script script;
    for (const char* rule : {"Poke=60", "Execute=300", "Execute#3=4500", "9=7", "Poke#2=0"})
        ASSERT_TRUE(script.addDelay(rule)) << rule;
    struct Case {
        const char* method;
        int number, numberOfMethod;
        int ms;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Initiate", 1, 1, 0},  // no rule
             {"Poke", 2, 1, 60},     // the method's rule
             {"Poke", 3, 2, 0},      // the method's nth call beats the method
             {"Execute", 4, 1, 300},
             {"Execute", 8, 3, 4500},  // beats the call number too
             {"Poke", 9, 4, 7},        // the call number beats the method
             {"Execute", 10, 4, 300},
         }) {
        EXPECT_EQ(script.delayOf(c.method, c.number, c.numberOfMethod), milliseconds(c.ms))
            << c.method << " call " << c.number;
    }
}

// Refused answers: no '=', an empty value, a method the sheet does not serve, call number 0, a
// negative number or a non-numeric index. Delays also refuse words, negatives and fractions.
TEST(ScriptedSheetScriptTest, RulesThatCannotBeReadAreRefused) {
    Script script;
    for (const char* rule :
         {"Poke", "Poke=", "Request=accept", "0=accept", "Poke#0=busy", "Poke#x=busy", "-1=busy"})
        EXPECT_FALSE(script.addAnswer(rule)) << rule;
    for (const char* rule : {"Poke", "Poke=", "Poke=fast", "Request=10", "Poke=-5", "Poke#0=5",
                             "Poke#=5", "0=5", "Execute#3=4.5"})
        EXPECT_FALSE(script.addDelay(rule)) << rule;
    // Refused rules leave nothing behind, so the delay stays 0.
    EXPECT_EQ(script.delayOf("Poke", 1, 1), milliseconds(0));
}

// One step of a sheet's life: a call comes (with its delay, or never answered), or a hang
// ends.
struct Step {
    // Time of the step, counted from the clock's zero.
    int at;  // ms
    // 0 for a release, which concerns no call.
    int call = 0;
    int delay = 0;
    // The call is taken but never answered.
    bool never = false;
    // The step only ends a hang; `call`, `delay` and `never` are unused then.
    bool release = false;
};
Step take(int call, int at, int delay) {
    return {at, call, delay};
}
Step hangOn(int call, int at) {
    return {at, call, 0, true};
}
Step release(int at) {
    return {at, 0, 0, false, true};
}

using Departures = std::vector<std::pair<int, int>>;  // (call, ms), in the order they leave

// Plays the steps in time order, taking the answers due before each step, as the sheet's
// timer does, then every answer still to leave.
Departures play(AnswerQueue::Order order, const std::vector<Step>& steps) {
    // A default time_point is the clock's epoch, so each departure time is a plain millisecond
    // offset from zero.
    const AnswerQueue::Clock::time_point zero{};
    AnswerQueue queue(order);
    Departures left;
    // Drains every answer due no later than `until`. `next()` gives the earliest pending time and
    // `due()` the calls leaving at it. The loop stops when nothing is pending or the next answer
    // falls after `until`.
    auto leaveBy = [&](AnswerQueue::Clock::time_point until) {
        while (const auto next = queue.next()) {
            if (*next > until) return;
            for (const int call : queue.due(*next))
                left.emplace_back(call, static_cast<int>((*next - zero) / milliseconds(1)));
        }
    };
    for (const Step& step : steps) {
        const auto at = zero + milliseconds(step.at);
        // Answers due up to the step's time leave before the step acts, as the sheet's timer would
        // have sent them already.
        leaveBy(at);
        if (step.release) {
            queue.release(at);
        } else {
            queue.take(step.call, at, milliseconds(step.delay), step.never);
        }
    }
    // The maximal time empties the queue, so any call that never appears in the result is held for
    // good.
    leaveBy(AnswerQueue::Clock::time_point::max());
    return left;
}

TEST(ScriptedSheetAnswerQueueTest, AnswersLeaveAsTheSheetWorksThroughItsCalls) {
    using Order = AnswerQueue::Order;
    struct Case {
        const char* what;
        Order order;
        std::vector<Step> steps;
        Departures left;
    };
    // Serial trace of the first case: call 1 leaves at 60. Call 2 starts when call 1 answers and
    // leaves at 60+60=120. Call 3 came at 5, waits until 120 and leaves at 180. In parallel each
    // delay counts from the call's own arrival (call 3: 20+60=80). In the double hang, the release
    // at 100 frees call 2 and lets call 3 hang, so call 4 leaves at 200+5=205.
    const std::vector<Case> cases{
        {"each delay counts from the previous answer",
         Order::Serial,
         {take(1, 0, 60), take(2, 0, 60), take(3, 5, 60)},
         {{1, 60}, {2, 120}, {3, 180}}},
        {"a call that finds the sheet idle starts when it comes",
         Order::Serial,
         {take(1, 0, 10), take(2, 100, 10), take(3, 100, 0)},
         {{1, 10}, {2, 110}, {3, 110}}},
        {"a quick call waits behind a long macro",
         Order::Serial,
         {take(1, 0, 4500), take(2, 10, 0), take(3, 20, 60)},
         {{1, 4500}, {2, 4500}, {3, 4560}}},
        {"in parallel a quick call overtakes the macro",
         Order::Parallel,
         {take(1, 0, 4500), take(2, 10, 0), take(3, 20, 60)},
         {{2, 10}, {3, 80}, {1, 4500}}},
        {"a call never answered holds every later call until the hang ends",
         Order::Serial,
         {take(1, 0, 0), hangOn(2, 5), take(3, 6, 10), take(4, 7, 0), release(1000)},
         {{1, 0}, {3, 1010}, {4, 1010}}},
        {"without its end the hang holds them for good",
         Order::Serial,
         {hangOn(1, 0), take(2, 1, 0), take(3, 2, 0)},
         {}},
        {"a hang starts only once the calls before it are done",
         Order::Serial,
         {take(1, 0, 100), hangOn(2, 1), take(3, 2, 0), release(50)},
         {{1, 100}, {3, 100}}},
        {"a held call may hang the sheet again",
         Order::Serial,
         {hangOn(1, 0), take(2, 1, 0), hangOn(3, 2), take(4, 3, 5), release(100), release(200)},
         {{2, 100}, {4, 205}}},
        {"in parallel a call never answered holds nothing",
         Order::Parallel,
         {hangOn(1, 0), take(2, 5, 10), take(3, 6, 0)},
         {{3, 6}, {2, 15}}},
        {"the end of a hang that did not happen changes nothing",
         Order::Serial,
         {take(1, 0, 100), release(50), take(2, 60, 0)},
         {{1, 100}, {2, 100}}},
    };
    // The case's description is printed when its departures differ.
    for (const Case& c : cases) EXPECT_EQ(play(c.order, c.steps), c.left) << c.what;
}

}  // namespace
}  // namespace orvo::scripted_sheet
