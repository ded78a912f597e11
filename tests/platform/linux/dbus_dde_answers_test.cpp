// The DDE client against a sheet whose answers follow a script: each call's outcome is
// the sheet's answer to that call, whatever order the answers come in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/dbus_dde_client.h"
#include "scripted_sheet_process.h"

namespace orvo::platform::linux {
namespace {

using testing::ScriptedSheetProcess;

bool runEventsUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

enum class Method { Initiate, Poke, Execute };

struct ScriptedCall {
    Method method;
    const char* answer;  // the sheet's answer, in the scripted sheet's words
    DdeOutcome expected;
};

const char* nameOf(Method method) {
    switch (method) {
        case Method::Initiate:
            return "Initiate";
        case Method::Poke:
            return "Poke";
        case Method::Execute:
            break;
    }
    return "Execute";
}

// The calls all leave at once. Initiate is answered last and Execute after the pokes that
// follow it, so answers come back out of order; completions still run in call order,
// each once, with the answer the sheet gave that call.
TEST(DbusDdeAnswersTest, EachCallCompletesOnceInOrderWithTheSheetsAnswer) {
    using enum DdeOutcome;
    const std::vector<ScriptedCall> calls = {
        {Method::Initiate, "accept", Accepted},
        {Method::Poke, "accept", Accepted},
        {Method::Poke, "UnknownObject", Unreachable},  // the sheet closing under the call
        {Method::Poke, "UnknownMethod", Unreachable},
        {Method::Poke, "UnknownInterface", Unreachable},
        {Method::Poke, "org.orvo.dde.Error.NoConversation", Unreachable},
        {Method::Poke, "Disconnected", Unreachable},
        {Method::Poke, "AccessDenied", Busy},
        {Method::Poke, "org.example.Error.OwnName", Busy},
        {Method::Poke, "busy", Busy},
        {Method::Execute, "accept", Accepted},
        {Method::Poke, "NoReply", NoAnswer},
        {Method::Poke, "Timeout", NoAnswer},
        {Method::Poke, "never", NoAnswer},
        {Method::Poke, "refuse", Refused},  // the only final answer
        {Method::Execute, "refuse", Refused},
        {Method::Poke, "accept", Accepted},
        // A second opening that fails: calls already sent behind it keep the sheet's own
        // answer, but a refusal is the opening's (there was no conversation to take it).
        {Method::Initiate, "refuse", Unreachable},
        {Method::Poke, "accept", Accepted},
        {Method::Poke, "refuse", Unreachable},
        {Method::Execute, "busy", Busy},
    };
    // Answers leave on their own clocks, so that one never given holds up none of the rest.
    QStringList script{"--parallel", "--delay", "Initiate=150", "--delay", "Execute=60"};
    for (std::size_t n = 0; n < calls.size(); ++n)
        script << "--answer" << QStringLiteral("%1=%2").arg(n + 1).arg(calls[n].answer);
    ScriptedSheetProcess sheet(script);
    ASSERT_TRUE(sheet.ready());

    DbusDdeClient client;
    client.setTimeLimits({std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)});
    std::vector<std::pair<std::size_t, DdeOutcome>> completed;
    for (std::size_t n = 0; n < calls.size(); ++n) {
        auto note = [&completed, n](DdeOutcome outcome) { completed.emplace_back(n, outcome); };
        switch (calls[n].method) {
            case Method::Initiate:
                client.initiate("Scripted", "T", note);
                break;
            case Method::Poke:
                client.poke("R1C1", std::to_string(n), note);
                break;
            case Method::Execute:
                client.execute("[RUN(\"M\")]", note);
                break;
        }
    }
    ASSERT_TRUE(runEventsUntil([&] { return client.callsOut() == 0; }));

    std::vector<std::pair<std::size_t, DdeOutcome>> expected;
    std::vector<std::string> taken;
    for (std::size_t n = 0; n < calls.size(); ++n) {
        expected.emplace_back(n, calls[n].expected);
        taken.push_back(nameOf(calls[n].method));
    }
    EXPECT_EQ(completed, expected);
    EXPECT_EQ(sheet.methods(), taken) << "every call reached the sheet once, in order";
}

// Once the opening is known to have failed, later calls of its conversation never leave:
// they complete with its outcome.
TEST(DbusDdeAnswersTest, CallsMadeAfterAFailedOpeningAreNotSent) {
    ScriptedSheetProcess sheet({"--answer", "Initiate=busy"});
    ASSERT_TRUE(sheet.ready());
    DbusDdeClient client;
    std::vector<DdeOutcome> completed;
    const auto note = [&completed](DdeOutcome outcome) { completed.push_back(outcome); };
    client.initiate("Scripted", "T", note);
    ASSERT_TRUE(runEventsUntil([&] { return client.callsOut() == 0; }));
    client.poke("R1C1", "late", note);
    client.execute("[RUN(\"M\")]", note);
    ASSERT_TRUE(runEventsUntil([&] { return client.callsOut() == 0; }));
    EXPECT_EQ(completed, (std::vector{DdeOutcome::Busy, DdeOutcome::Busy, DdeOutcome::Busy}));
    EXPECT_EQ(sheet.methods(), std::vector<std::string>{"Initiate"});
}

}  // namespace
}  // namespace orvo::platform::linux
