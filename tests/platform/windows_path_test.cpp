/*
 * Runs isValidWindowsPath over a table of paths, each with its expected verdict, and on a mismatch
 * prints the path with its bytes escaped so that NUL, control and 8-bit bytes stay visible. Drive
 * paths, backslash paths, bare names, 8-bit letters, punctuation and the empty string pass.
 * Embedded NULs, control bytes, < > " | ? *, and a colon anywhere but after one leading letter
 * fail.
 */
#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::platform {
namespace {

using namespace std::string_literals;

TEST(WindowsPathTest, RefusesWhatCannotBeInAWindowsPath) {
    // The cases holding a NUL use the s suffix, so the std::string keeps the bytes after it
    // instead of stopping at the NUL and testing only the valid prefix.
    const struct {
        std::string path;
        bool valid;
    } cases[] = {
        {"C:\\Data\\Book.xlsx", true},
        {"c:", true},
        {"\\srv\\orvo\\data", true},
        {"Book1.POS", true},
        {"C:\\Donn\xE9"
         "es\\\x80 \xFF.xls",
         true},  // any 8-bit letter
        {"C:\\a b\\[x] (1) #;.,'=+&!", true},
        {"", true},
        {"C:\\Data\\Book.xlsx\0a.POS"s, false},
        {"\0"s, false},
        {"C:\\Data\\Book\x01.xlsx", false},
        {"C:\\Data\\Book\x1F.xlsx", false},
        {"C:\\Data\\Book\t.xlsx", false},
        {"C:\\a<b", false},
        {"C:\\a>b", false},
        {"C:\\a\"b", false},
        {"C:\\a|b", false},
        {"C:\\a?b", false},
        {"C:\\*.*", false},
        {"C:\\a:b", false},
        {"CC:\\a", false},
        {"1:\\a", false},
        {"\\Data\\a:stream", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidWindowsPath(c.path), c.valid) << testing::PrintToString(c.path);
    }
}

}  // namespace
}  // namespace orvo::platform
