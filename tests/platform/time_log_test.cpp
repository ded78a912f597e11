// The notes of ORVO_TIME_LOG, as the load runner reads them. The variable is read once per
// process, at the first note.

#include "platform/time_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvo::platform {
namespace {

struct Note {
    std::string event;
    long long ns = 0;
    std::string text;
};

std::vector<Note> readNotes(const std::filesystem::path& path) {
    std::vector<Note> notes;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Note note;
        fields >> note.event >> note.ns;
        fields.get();
        std::getline(fields, note.text);
        notes.push_back(note);
    }
    return notes;
}

// Each note is on disk as soon as it was taken: the program may end by a signal.
TEST(TimeLogTest, NotesReadsAndPokesAtOnceInOrder) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvo-time-log-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".log");
    ASSERT_EQ(setenv("ORVO_TIME_LOG", path.c_str(), 1), 0);
    ASSERT_TRUE(time_log::on());

    time_log::noteRead(54);
    time_log::notePoke("000012@3456\t12/13/26\t01:02:03");
    time_log::notePoke("no tab");
    const std::vector<Note> notes = readNotes(path);
    std::filesystem::remove(path);

    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].event, "read");
    EXPECT_EQ(notes[0].text, "54");
    EXPECT_EQ(notes[1].event, "poke");
    EXPECT_EQ(notes[1].text, "000012@3456");
    EXPECT_EQ(notes[2].text, "no tab");
    EXPECT_GT(notes[0].ns, 0);
    EXPECT_LE(notes[0].ns, notes[1].ns);
    EXPECT_LE(notes[1].ns, notes[2].ns);
}

}  // namespace
}  // namespace orvo::platform
