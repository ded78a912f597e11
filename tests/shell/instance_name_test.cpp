/*
 * Checks instanceNameFrom, which looks for the first "/#" in a command line and takes the text
 * from the character after it up to the next "#" as an instance name. It returns either a suffix
 * of "_" plus the trimmed name or an error message. The table covers where the name starts and
 * ends, trimming of blanks, the byte limit kMaxInstanceNameBytes, characters that cannot name a
 * folder, and the Windows-1252 check. The last test checks that each kind of error message names
 * its cause.
 */
#include "shell/instance_name.h"

#include <gtest/gtest.h>

#include "case_names.h"

namespace orvo::shell {
namespace {

// One row: a readable label that also names the generated test, the command line, the expected
// suffix (empty when there is no name or it is refused) and whether an error is expected.
struct NameCase {
    const char* label;
    std::string commandLine;
    std::string suffix;
    bool refused;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.label;
}

class InstanceNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(InstanceNameTest, SuffixFromTheCommandLine) {
    const InstanceName name = instanceNameFrom(GetParam().commandLine);
    EXPECT_EQ(name.suffix, GetParam().suffix);
    // The error's presence is compared on its own, so a refused row must also expect an empty
    // suffix, as every refused row here does.
    EXPECT_EQ(name.error.has_value(), GetParam().refused);
    if (name.error) {
        EXPECT_FALSE(name.error->empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceNameTest,
    testing::Values(
        NameCase{"no arguments", "", "", false},
        NameCase{"other arguments only", "-x -y #a#", "", false},
        NameCase{"plain name", "/#Line2#", "_Line2", false},
        NameCase{"outer blanks go, inner stay, rest ignored", "-x /# Line 2 # -y", "_Line 2",
                 false},
        NameCase{"blanks only", "/#   #", "", true}, NameCase{"one letter", "/#x#", "_x", false},
        NameCase{"longest name", "/#" + std::string(kMaxInstanceNameBytes, 'a') + "#",
                 "_" + std::string(kMaxInstanceNameBytes, 'a'), false},
        NameCase{"one letter too long", "/#" + std::string(kMaxInstanceNameBytes + 1, 'a') + "#",
                 "", true},
        NameCase{"300 letters", "/#" + std::string(300, 'a') + "#", "", true},
        NameCase{"accented letters count as UTF-8",
                 "/#" + std::string(kMaxInstanceNameBytes / 2 + 1, '\xE9') + "#", "", true},
        NameCase{"first character after /# belongs to the name", "/##A#", "_#A", false},
        NameCase{"only the first /# counts", "/#One# /#Two#", "_One", false},
        NameCase{"tabs are not trimmed and cannot name a folder", "/#\tA#", "", true},
        NameCase{"matching is exact", "/ #A#", "", false},
        NameCase{"no closing #", "-x /#Line2", "", true},
        NameCase{"/# at the very end", "/#", "", true},
        NameCase{"/# and one # only", "/##", "", true},
        NameCase{"backslash", "/#..\\..\\Windows#", "", true},
        NameCase{"slash", "/#a/b#", "", true}, NameCase{"colon", "/#C:x#", "", true},
        NameCase{"star", "/#a*#", "", true}, NameCase{"question mark", "/#a?#", "", true},
        NameCase{"quote", "/#a\"b#", "", true}, NameCase{"less than", "/#a<b#", "", true},
        NameCase{"greater than", "/#a>b#", "", true}, NameCase{"bar", "/#a|b#", "", true},
        NameCase{"control character", std::string("/#a\x01#"), "", true},
        NameCase{"dot", "/#.#", "", true}, NameCase{"dot dot with blanks", "/# .. #", "", true},
        NameCase{"three dots are a name", "/#...#", "_...", false},
        NameCase{"accented letters", "/#Ligne\xE9 \x9C#", "_Ligne\xE9 \x9C", false},
        NameCase{"a character outside Windows-1252", "/#Ligne\x1A#", "", true},
        NameCase{"outside Windows-1252 elsewhere on the line", "\x1A /#A#", "_A", false}),
    test::namedBy([](const NameCase& c) { return c.label; }));

// Each message names its cause: the missing closing "#", the offending name with unprintable bytes
// written as \xNN (a tab as \x09), the Windows-1252 check, a blank name, and the length in bytes
// beside the limit.
TEST(InstanceNameErrorTest, NamesTheProblem) {
    EXPECT_NE(instanceNameFrom("/#Line2").error->find("closing \"#\""), std::string::npos);
    const auto bad = instanceNameFrom("/#a\tb:c#").error;
    EXPECT_NE(bad->find("\"a\\x09b:c\""), std::string::npos) << *bad;
    // This byte is reported under the Windows-1252 check, and both copies of it are escaped in the
    // quoted name.
    const auto outside = instanceNameFrom("/#Lin\x1A\x1A#").error;
    EXPECT_NE(outside->find("\"Lin\\x1A\\x1A\""), std::string::npos) << *outside;
    EXPECT_NE(outside->find("Windows-1252"), std::string::npos) << *outside;
    const auto blank = instanceNameFrom("/#  #").error;
    EXPECT_NE(blank->find("blank"), std::string::npos) << *blank;
    const auto tooLong = instanceNameFrom("/#" + std::string(300, 'a') + "#").error;
    EXPECT_NE(tooLong->find("300 bytes long; at most 200"), std::string::npos) << *tooLong;
}

}  // namespace
}  // namespace orvo::shell
