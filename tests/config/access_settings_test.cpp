/*
 * Checks parseAccessSettings field by field on access-file texts, and readAccessSettings on
 * folders of the fake file system. Each table pairs a file text with the result expected. A line
 * that cannot be used leaves the built-in value in place. When a usable key appears twice, the
 * later line wins. The built-in values come from a default-constructed AccessSettings, so the
 * expectations follow them wherever they change.
 */
#include "config/access_settings.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace orvo::config {
namespace {

// Two spellings of one hash, differing only in letter case; the parse is expected to store it
// lower-cased.
const std::string kUpperHash = "5788EE465175CE1155EBBDF69055180AFABFDAD45F6FD06D8A125B94F67F0B6C";
const std::string kLowerHash = "5788ee465175ce1155ebbdf69055180afabfdad45f6fd06d8a125b94f67f0b6c";

TEST(AccessSettingsTest, ValidLinesOverrideTheBuiltInValues) {
    const AccessSettings builtIn;
    // Builds the built-in settings with only ddeTransactions changed, for the cases that test that
    // key alone.
    const auto carried = [](DdeTransactions transactions) {
        AccessSettings settings;
        settings.ddeTransactions = transactions;
        return settings;
    };
    struct Case {
        std::string text;
        AccessSettings expected;
    };
    // Each expected value is built from the built-in ones with one field replaced. Values are
    // trimmed of outer blanks, the line is split at its first "=" only (so "a=b" is the value),
    // and a line starting with "#" is skipped even when a valid line for the same key follows.
    const Case cases[] = {
        {"", builtIn},
        {"default_password = Other.Pw \r\n",
         {"Other.Pw", builtIn.masterPasswordSha256, builtIn.endWordSha256, {}}},
        {"default_password=a=b\n",
         {"a=b", builtIn.masterPasswordSha256, builtIn.endWordSha256, {}}},
        {"master_password_sha256=" + kUpperHash,
         {builtIn.defaultPassword, kLowerHash, builtIn.endWordSha256, {}}},
        {"# end_word_sha256=" + kLowerHash + "\r\nend_word_sha256=" + kLowerHash,
         {builtIn.defaultPassword, builtIn.masterPasswordSha256, kLowerHash, {}}},
        // Ignored: empty values, hashes of the wrong length or with other characters,
        // comments, unknown keys and lines without "=".
        {"default_password=\r\nmaster_password_sha256=" + kLowerHash.substr(1) +
             "\r\nend_word_sha256=" + kLowerHash.substr(1) +
             "x\r\n; default_password=X\r\nother=1\r\nnoise\r\n",
         builtIn},
        {"dde_transactions = synchronous \r\n", carried(DdeTransactions::Synchronous)},
        {"dde_transactions=synchronous\ndde_transactions=asynchronous",
         carried(DdeTransactions::Asynchronous)},
        // Ignored: other words and an empty value.
        {"dde_transactions=Synchronous\ndde_transactions=sync\ndde_transactions=", builtIn},
    };
    // Only these four fields are compared, so the other fields of a case's expected settings are
    // not checked here.
    for (const auto& [text, expected] : cases) {
        const AccessSettings parsed = parseAccessSettings(text);
        EXPECT_EQ(parsed.defaultPassword, expected.defaultPassword) << text;
        EXPECT_EQ(parsed.masterPasswordSha256, expected.masterPasswordSha256) << text;
        EXPECT_EQ(parsed.endWordSha256, expected.endWordSha256) << text;
        EXPECT_EQ(parsed.ddeTransactions, expected.ddeTransactions) << text;
    }
}

TEST(AccessSettingsTest, ListenAddressAndAllowedPeers) {
    using Peers = std::vector<std::string>;
    // Peers are split at commas and each is trimmed. Empty items are dropped, so ",," and a
    // trailing comma add nothing, and a later allowed_peers line replaces the list rather than
    // adding to it.
    const struct {
        std::string text;
        std::string address;
        Peers peers;
    } cases[] = {
        {"", "", {}},
        {"listen_address = 127.0.0.1 \r\n", "127.0.0.1", {}},
        {"listen_address=::1\nallowed_peers=10.0.0.5", "::1", {"10.0.0.5"}},
        {"allowed_peers= 10.0.0.5 ,  ::1,,192.168.1.20 ,\r\n",
         "",
         {"10.0.0.5", "::1", "192.168.1.20"}},
        {"allowed_peers=10.0.0.5\nallowed_peers=10.0.0.6", "", {"10.0.0.6"}},
        // Kept as written: the socket control refuses what is no address.
        {"listen_address=localhost\nallowed_peers=host.example", "localhost", {"host.example"}},
        // Ignored: empty values and comments.
        {"listen_address=\nallowed_peers= , \n# listen_address=10.0.0.1", "", {}},
    };
    for (const auto& c : cases) {
        const platform::ListenRules rules = parseAccessSettings(c.text).listenRules;
        EXPECT_EQ(rules.address, c.address) << c.text;
        EXPECT_EQ(rules.allowedPeers, c.peers) << c.text;
    }
}

// The macro's limit in whole seconds, from one second to a day; anything else keeps 60 s.
TEST(AccessSettingsTest, MacroAnswerLimit) {
    using std::chrono::seconds;
    // The bounds are inclusive: 86400 is kept and 86401 falls back to 60 s, as do zero, negatives,
    // fractions and a number too large to hold.
    const std::pair<const char*, seconds> cases[] = {
        {"", seconds(60)},
        {"macro_answer_limit=600", seconds(600)},
        {"macro_answer_limit = 1 \r\n", seconds(1)},
        {"macro_answer_limit=86400", seconds(86400)},
        {"macro_answer_limit=86401", seconds(60)},
        {"macro_answer_limit=0", seconds(60)},
        {"macro_answer_limit=-5", seconds(60)},
        {"macro_answer_limit=2.5", seconds(60)},
        {"macro_answer_limit=99999999999999999999", seconds(60)},
    };
    for (const auto& [text, limit] : cases) {
        const platform::DdeTimeLimits limits = parseAccessSettings(text).ddeTimeLimits;
        EXPECT_EQ(limits.macro, limit) << text;
        // Only the macro limit comes from the file; the call limit stays at the platform's
        // default.
        EXPECT_EQ(limits.call, platform::DdeTimeLimits{}.call) << text;
    }
}

// The journal's bound in whole MiB, from 1 MiB to 1 TiB; anything else keeps 256 MiB.
TEST(AccessSettingsTest, JournalLimit) {
    constexpr std::uint64_t kMib = std::uint64_t{1} << 20;
    // 1048576 MiB is exactly 1 TiB and is kept, while one MiB more falls back to 256 MiB. A unit
    // suffix such as "16MiB" makes the value unreadable.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"", 256 * kMib},
        {"journal_limit_mib=16", 16 * kMib},
        {" journal_limit_mib = 1 \r\n", kMib},
        {"journal_limit_mib=1048576", 1048576 * kMib},
        {"journal_limit_mib=1048577", 256 * kMib},
        {"journal_limit_mib=0", 256 * kMib},
        {"journal_limit_mib=-16", 256 * kMib},
        {"journal_limit_mib=16.5", 256 * kMib},
        {"journal_limit_mib=16MiB", 256 * kMib},
        {"journal_limit_mib=99999999999999999999", 256 * kMib},
    };
    for (const auto& [text, limit] : cases)
        EXPECT_EQ(parseAccessSettings(text).journalLimitBytes, limit) << text;
}

TEST(AccessSettingsTest, JournalSpaceFloor) {
    constexpr std::uint64_t kMib = std::uint64_t{1} << 20;
    // Unlike the journal limit, zero is a valid floor here; the same 1048576 MiB ceiling applies,
    // and a negative or empty value keeps 64 MiB.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"", 64 * kMib},
        {"journal_free_floor_mib=0", 0},
        {"journal_free_floor_mib=512", 512 * kMib},
        {"journal_free_floor_mib=1048577", 64 * kMib},
        {"journal_free_floor_mib=-1", 64 * kMib},
        {"journal_free_floor_mib=", 64 * kMib},
    };
    for (const auto& [text, floor] : cases)
        EXPECT_EQ(parseAccessSettings(text).journalSpaceFloorBytes, floor) << text;
}

TEST(AccessSettingsTest, ReadFromTheInstanceFolder) {
    fakes::FakePlatform fake;
    // Only the instance folder holds an access.cfg, so reading the plain folder finds no file and
    // returns the built-in default password.
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\access.cfg", "default_password=LINE2\r\n");
    EXPECT_EQ(readAccessSettings(fake.files, "C:\\Glimmerstation.CFG_Line2").defaultPassword,
              "LINE2");
    EXPECT_EQ(readAccessSettings(fake.files, "C:\\Glimmerstation.CFG").defaultPassword,
              AccessSettings{}.defaultPassword);
}

}  // namespace
}  // namespace orvo::config
