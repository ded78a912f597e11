// The scripted sheet's script: which rule answers a call, and which rules are refused.
#include <gtest/gtest.h>

#include "script.h"

namespace orvo::scripted_sheet {
namespace {

TEST(ScriptedSheetScriptTest, TheMostPreciseRuleAnswersEachCall) {
    Script script;
    for (const char* rule : {"Poke=busy", "4=never", "Poke#2=UnknownObject", "Execute=refuse",
                             "Initiate#1=org.example.Error.Mine"})
        ASSERT_TRUE(script.addAnswer(rule)) << rule;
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
             {"Initiate", 6, 2, "accept"},  // no rule
         }) {
        EXPECT_EQ(answerText(script.answerTo(c.method, c.number, c.numberOfMethod)), c.answer)
            << c.method << " call " << c.number;
    }
}

TEST(ScriptedSheetScriptTest, RulesThatCannotBeReadAreRefused) {
    Script script;
    for (const char* rule :
         {"Poke", "Poke=", "Request=accept", "0=accept", "Poke#0=busy", "Poke#x=busy", "-1=busy"})
        EXPECT_FALSE(script.addAnswer(rule)) << rule;
    for (const char* rule : {"Poke", "Poke=fast", "Request=10", "Poke=-5"})
        EXPECT_FALSE(script.addDelay(rule)) << rule;
    ASSERT_TRUE(script.addDelay("Initiate=250"));
    EXPECT_EQ(script.delayOf("Initiate"), std::chrono::milliseconds(250));
    EXPECT_EQ(script.delayOf("Poke"), std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace orvo::scripted_sheet
