// The history of delivered records: two files that take turns within a bound, the oldest
// records dropped first; entries checked, so that a torn or damaged line costs only itself;
// a restart goes on in the file that was in use.
#include "excel/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "excel/journal.h"
#include "excel/journal_entries.h"
#include "fakes/fake_platform.h"

namespace orvo::testing {
namespace {

using excel::DeliveredRecord;
using excel::History;
using excel::KeptRecord;
namespace journal = excel::journal;

// The two files that take turns holding the history; the tests read their sizes and contents
// directly from the fake disk.
constexpr const char* kFolder = "C:\\Cfg";
constexpr const char* kFirst = "C:\\Cfg\\DDE_History_1.txt";
constexpr const char* kSecond = "C:\\Cfg\\DDE_History_2.txt";

// Builds a record whose row, items and data follow `row`, so equality checks can tell records
// apart; data holds a tab and a newline that must survive whole, and the received second is `row %
// 10`, so row 13 gives "2026-03-04 09:05:23".
KeptRecord record(int row, std::string macro = {}) {
    KeptRecord kept;
    kept.topic = "Excel|C:\\Data\\[Log.xls]Feuil1";
    kept.row = std::to_string(row);
    kept.column = "2";
    kept.data = "value\t" + std::to_string(row) + "\nline";
    kept.items = {"L" + kept.row + "C2:L" + kept.row + "C2",
                  "R" + kept.row + "C2:R" + kept.row + "C2"};
    kept.macro = std::move(macro);
    kept.received = "2026-03-04 09:05:2" + std::to_string(row % 10);
    return kept;
}

// Each test gets a fresh fake platform in which the history folder already exists.
class HistoryTest : public ::testing::Test {
  protected:
    HistoryTest() { fake.files.addFolder(kFolder); }

    // Making a new History over the same fake files is how the tests stand for a restart of the
    // program.
    std::unique_ptr<History> open(std::uint64_t bound = History::kBound) {
        return std::make_unique<History>(
            fake.files, fake.process, [] { return kFolder; }, bound);
    }
    // Collects every record that `visit` hands over; a failed visit fails the test but still
    // returns what was gathered.
    static std::vector<DeliveredRecord> read(History& history) {
        std::vector<DeliveredRecord> records;
        EXPECT_TRUE(history.visit([&](DeliveredRecord&& r) { records.push_back(std::move(r)); }));
        return records;
    }
    static std::vector<std::string> rows(History& history) {
        std::vector<std::string> rows;
        for (const DeliveredRecord& r : read(history)) rows.push_back(r.record.row);
        return rows;
    }
    // A file that does not exist counts as zero bytes.
    std::size_t size(const char* path) const {
        return fake.files.content(path).value_or("").size();
    }

    fakes::FakePlatform fake;
};

TEST_F(HistoryTest, KeepsEachRecordWholeWithTheTimeItWasDelivered) {
    auto history = open();
    history->add(record(4, "Macro1"));
    // Moving the fake clock shows that the delivery time is taken when `add` is called, not when
    // the record was received.
    fake.process.now.tm_sec = 41;
    history->add(record(5));

    const std::vector<DeliveredRecord> records = read(*history);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].record, record(4, "Macro1"));
    EXPECT_EQ(records[0].delivered, "2026-03-04 09:05:30");
    EXPECT_EQ(records[1].record, record(5));
    EXPECT_EQ(records[1].delivered, "2026-03-04 09:05:41");
}

// One write per batch, none per record: what a kill may lose is the batch not yet written.
TEST_F(HistoryTest, RecordsReachTheFileInBatches) {
    auto history = open();
    for (int row = 1; row <= 50; ++row) history->add(record(row));
    // Fifty adds without a flush leave both files empty.
    EXPECT_EQ(size(kFirst) + size(kSecond), 0u);
    history->flush();
    // `rfind(prefix, 0) == 0` is a prefix test: it counts every held-file append in the fake's
    // call log.
    const auto appends = std::count_if(fake.log.begin(), fake.log.end(), [](const std::string& l) {
        return l.rfind("files.held.append", 0) == 0;
    });
    EXPECT_EQ(appends, 1);
    EXPECT_EQ(
        std::count(fake.log.begin(), fake.log.end(), std::string("files.held.sync ") + kFirst), 0);
    // Destroying the history before reopening makes the count come only from what reached the
    // disk.
    history.reset();
    EXPECT_EQ(rows(*open()).size(), 50u) << "written records outlive the program";
}

// Within the bound at every step, the records kept are always the newest ones, in order, and
// a restart goes on where the last run wrote.
TEST_F(HistoryTest, StaysWithinItsBoundDroppingTheOldestFirst) {
    // 8 KiB, small enough that 300 records must drop more than 100 of them.
    const std::uint64_t bound = 8 << 10;
    auto history = open(bound);
    int dropped = 0;
    for (int row = 1; row <= 300; ++row) {
        history->add(record(row));
        history->flush();
        ASSERT_LE(size(kFirst) + size(kSecond), bound) << "after row " << row;
        // Reopening every 37th row checks that a restart resumes without losing or reviving
        // records.
        if (row % 37 == 0) history = open(bound);  // a restart now and then
        const std::vector<std::string> kept = rows(*history);
        ASSERT_FALSE(kept.empty());
        ASSERT_EQ(kept.back(), std::to_string(row));
        // `dropped` is the highest row already gone; the first kept row may only move forward, and
        // the rows after it must run on without gaps.
        const int first = std::stoi(kept.front());
        ASSERT_GE(first, dropped + 1) << "a dropped record came back";
        dropped = first - 1;
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], std::to_string(first + static_cast<int>(i))) << "after row " << row;
    }
    EXPECT_GT(dropped, 100) << "the bound was reached";
    // Both files hold data at the end, so the turns really alternated.
    EXPECT_GT(size(kFirst), 0u);
    EXPECT_GT(size(kSecond), 0u);
}

// Damage of every kind costs the damaged entry alone; records delivered afterwards are read
// whole, not glued to a torn end.
struct Damage {
    const char* label;
    std::string (*apply)(std::string file);
};

const Damage kDamages[] = {
    {"TornEnd", [](std::string file) { return file.substr(0, file.size() - 25); }},
    {"FlippedByteInTheLastPayload",
     [](std::string file) {
         // Flips the lowest bit of a byte near the end of the last entry.
         file[file.size() - 5] ^= 0x01;
         return file;
     }},
    {"CheckOfTheLastEntryWrong",
     [](std::string file) {
         // Starting the search at `size - 2` skips the final newline, so `line` is where the last
         // entry begins.
         const std::size_t line = file.rfind('\n', file.size() - 2) + 1;
         // The position just after the third space of the last entry; its first character is
         // toggled between '0' and '1', and any other character becomes '0'.
         const std::size_t check = file.find(' ', file.find(' ', file.find(' ', line) + 1) + 1) + 1;
         file[check] = file[check] == '0' ? '1' : '0';
         return file;
     }},
    {"GarbageAtTheEnd", [](std::string file) { return file + "R 0 9999 zz"; }},
};

class HistoryDamageTest : public HistoryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(HistoryDamageTest, SkipsTheDamagedEntryAndKeepsTheRest) {
    auto history = open();
    for (int row = 1; row <= 3; ++row) history->add(record(row));
    history.reset();
    // Appended garbage harms no earlier entry, so all three records survive; every other kind of
    // damage costs only row 3.
    const bool garbage = std::string(GetParam().label) == "GarbageAtTheEnd";
    // Rewrites the first file in place of what the earlier run wrote, since the first run wrote
    // only to it.
    fake.files.addFile(kFirst, GetParam().apply(*fake.files.content(kFirst)));

    // Rows 4 and 5 must come back whole after the damaged tail, not glued to it.
    history = open();
    history->add(record(4));
    history->add(record(5));
    const std::vector<std::string> expected =
        garbage ? std::vector<std::string>{"1", "2", "3", "4", "5"}
                : std::vector<std::string>{"1", "2", "4", "5"};
    EXPECT_EQ(rows(*history), expected);
}

INSTANTIATE_TEST_SUITE_P(Damages, HistoryDamageTest, ::testing::ValuesIn(kDamages),
                         test::namedBy([](const Damage& c) { return std::string(c.label); }));

// A restart appends to the file that was in use: the one of the later turn, unless that one
// is full.
struct Resume {
    const char* label;
    // With the bound set to 40 entries, each file holds 20, so 20 records make a file full.
    int firstRecords, firstTurn, secondRecords, secondTurn;  // 20 records fill a half
    const char* appendedTo;
};

class HistoryResumeTest : public HistoryTest, public ::testing::WithParamInterface<Resume> {};

TEST_P(HistoryResumeTest, GoesOnInTheFileInUse) {
    const Resume& c = GetParam();
    const auto entry = [](int turn) {
        return journal::entryLine(journal::kRecord, static_cast<std::uint64_t>(turn),
                                  "2026-03-04 09:00:00\t" + recordPayload(record(1)));
    };
    // Every entry here is the same record with a one-digit turn, so all of them, and the record
    // appended later, are expected to have the same length.
    const std::uint64_t bound = entry(1).size() * 40;
    std::string first, second;
    for (int i = 0; i < c.firstRecords; ++i) first += entry(c.firstTurn);
    for (int i = 0; i < c.secondRecords; ++i) second += entry(c.secondTurn);
    fake.files.addFile(kFirst, first);
    fake.files.addFile(kSecond, second);

    auto history = open(bound);
    history->add(record(9));
    history->flush();
    const bool toFirst = std::string(c.appendedTo) == kFirst;
    // Exactly one of the two files grows, by one entry, and that file is the one named in
    // `appendedTo`.
    EXPECT_EQ(fake.files.content(kFirst)->size(), first.size() + (toFirst ? entry(1).size() : 0));
    EXPECT_EQ(fake.files.content(kSecond)->size(), second.size() + (toFirst ? 0 : entry(1).size()));
    EXPECT_EQ(rows(*history).back(), "9") << "read last";
    history.reset();
    // Reopening once more shows that the appended record is still read last.
    EXPECT_EQ(rows(*open(bound)).back(), "9") << "and after another restart";
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryResumeTest,
                         ::testing::Values(Resume{"BothEmpty", 0, 0, 0, 0, kFirst},
                                           Resume{"FirstFilling", 7, 1, 0, 0, kFirst},
                                           Resume{"SecondInUse", 19, 1, 3, 2, kSecond},
                                           Resume{"FirstInUseAgain", 2, 3, 19, 2, kFirst},
                                           Resume{"FirstFullSecondEmptiedForIt", 20, 1, 0, 0,
                                                  kSecond}),
                         test::namedBy([](const Resume& c) { return std::string(c.label); }));

// A file that cannot be written drops its batch, said once; once it can, records go on.
TEST_F(HistoryTest, AWriteErrorIsSaidOnceAndLaterRecordsAreKept) {
    auto history = open();
    history->add(record(1));
    history->flush();
    // From here the fake disk refuses writes, so the batches of rows 2 and 3 are lost.
    fake.files.diskFull = true;
    history->add(record(2));
    history->flush();
    history->add(record(3));
    history->flush();
    // Two failed flushes give only one report.
    ASSERT_EQ(fake.process.reported.size(), 1u);
    EXPECT_EQ(fake.process.reported[0],
              "The history of delivered records cannot be written in C:\\Cfg\\DDE_History_1.txt "
              "(No space left on device): the records delivered meanwhile cannot be sent again "
              "from it.");
    fake.files.diskFull = false;
    history->add(record(4));
    // Row 4 is read back without a flush, as in the first test, and rows 2 and 3 are gone for
    // good.
    EXPECT_EQ(rows(*history), (std::vector<std::string>{"1", "4"}));
}

TEST(SetAsideFileTest, ReadsItsRecordsAndSkipsDamagedLines) {
    fakes::FakePlatform fake;
    fake.files.addFolder(kFolder);
    const std::string path = std::string(kFolder) + "\\" + excel::Journal::kSetAsideName;
    std::string text = excel::Journal::entryOf(7, record(7, "M"));
    std::string damaged = excel::Journal::entryOf(8, record(8));
    // Flips one bit near the end of entry 8, so its check no longer matches.
    damaged[damaged.size() - 3] ^= 0x02;
    // Entry 9 is cut to its first 20 characters, as a torn write would leave it.
    text += damaged + excel::Journal::entryOf(9, record(9)).substr(0, 20);
    fake.files.addFile(path, text);

    EXPECT_EQ(excel::readSetAsideFile(fake.files, path), (std::vector<KeptRecord>{record(7, "M")}));
    // A missing set-aside file reads as no records.
    EXPECT_TRUE(excel::readSetAsideFile(fake.files, path + ".missing").empty());
}

}  // namespace
}  // namespace orvo::testing
