/*
 * Checks how Windows-style paths map onto a Linux drive root, using a private tree made for each
 * test and removed after it. A drive letter in either case becomes a lowercase drive_ folder under
 * the root. Existing names match in any case and are spelled as stored, and dot and dot-dot
 * components are resolved without climbing above the drive. Names holding a NUL, a control byte, a
 * '?' or a ':' past the drive map to nothing. Separate tests cover converting eight-bit names both
 * ways and choosing the drive root from environment variables.
 */
#include "platform/linux/drive_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace orvo::platform::linux {
namespace {

namespace fs = std::filesystem;

class DriveMappingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one tree.
        root_ = fs::temp_directory_path() / ("orvo-drives-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "drive_c" / "Glimmerstation.CFG");
        fs::create_directories(root_ / "drive_d" / "Data");
        // One existing file whose mixed-case spelling the lookups below must come back with,
        // whatever case they ask in.
        std::ofstream(root_ / "drive_c" / "Glimmerstation.CFG" / "DDE_Ethernet.cfg") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(DriveMappingTest, MapsDrivesUnderTheRootAndMatchesExistingNamesInAnyCase) {
    // Names that match nothing keep the spelling given ('new folder', 'File.txt'), '..' at the
    // drive's top stays at drive_c, and drive E maps even though no drive_e folder exists.
    const std::pair<const char*, fs::path> cases[] = {
        {"C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg",
         root_ / "drive_c/Glimmerstation.CFG/DDE_Ethernet.cfg"},
        {"c:\\glimmerstation.cfg\\dde_ethernet.CFG",
         root_ / "drive_c/Glimmerstation.CFG/DDE_Ethernet.cfg"},
        {"C:\\Glimmerstation.cfg\\", root_ / "drive_c/Glimmerstation.CFG"},
        {"C:/GLIMMERSTATION.CFG/new folder/File.txt",
         root_ / "drive_c/Glimmerstation.CFG/new folder/File.txt"},
        {"D:\\data\\..\\DATA\\.\\Log.xls", root_ / "drive_d/Data/Log.xls"},
        {"C:\\..\\..\\Glimmerstation.CFG", root_ / "drive_c/Glimmerstation.CFG"},
        {"C:", root_ / "drive_c"},
        {"E:\\Book.xlsx", root_ / "drive_e/Book.xlsx"},
    };
    for (const auto& [windowsPath, local] : cases) {
        EXPECT_EQ(mapWindowsPath(windowsPath, root_), local) << windowsPath;
    }
}

TEST_F(DriveMappingTest, APathWithoutDriveStartsAtTheTopFolder) {
    // relative_path drops the leading slash, so a single backslash in front gives a drive-less
    // absolute path to the same tree; DRIVE_C must also match the stored drive_c in any case.
    const std::string top = "\\" + root_.relative_path().string();
    EXPECT_EQ(mapWindowsPath(top + "\\DRIVE_C\\glimmerstation.cfg", "/unused"),
              root_ / "drive_c/Glimmerstation.CFG");
    // Without a drive the root argument plays no part: the path starts at the filesystem's top and
    // keeps the case given where nothing on disk matches.
    EXPECT_EQ(mapWindowsPath("\\home\\me\\data", "/unused"), fs::path("/home/me/data"));
}

// A NUL would end the local name early: "Book.xlsx" NUL "a.POS" would name the workbook.
TEST_F(DriveMappingTest, PathsThatNameNoFileMapToNothing) {
    using namespace std::string_literals;
    // Besides embedded NULs, a control byte, a '?' and a ':' after the first component are each
    // refused.
    for (const std::string& path :
         {"C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg\0a.POS"s, "\\home\\me\0\\x"s, "data\0"s,
          "C:\\a\x01"s, "C:\\a?"s, "\\a:b"s}) {
        // PrintToString escapes NUL and control bytes so a failure message shows them.
        EXPECT_EQ(mapWindowsPath(path, root_), std::nullopt) << testing::PrintToString(path);
    }
}

TEST_F(DriveMappingTest, EightBitNamesBecomeUtf8) {
    // The folder is stored in UTF-8, and the lookup below gives its eight-bit spelling in another
    // case.
    fs::create_directories(root_ / "drive_c" /
                           "Donn\xC3\xA9"
                           "es");
    EXPECT_EQ(mapWindowsPath("C:\\donn\xE9"
                             "es\\x",
                             root_),
              root_ / "drive_c" /
                  "Donn\xC3\xA9"
                  "es" /
                  "x");
    // localSpelling turns each byte above 0x7F into its UTF-8 form, two bytes each for these.
    EXPECT_EQ(localSpelling("a\xE9\xFF"), "a\xC3\xA9\xC3\xBF");
    // Windows-1252's letters beyond Latin-1 keep their own characters both ways.
    EXPECT_EQ(localSpelling("\x8C"
                            "uvre \x80"),
              "\xC5\x92uvre \xE2\x82\xAC");
    // programSpelling goes the other way and gives back the single bytes.
    EXPECT_EQ(programSpelling("\xC5\x92uvre \xE2\x82\xAC"),
              "\x8C"
              "uvre \x80");
    // A character with no eight-bit spelling comes back as a question mark, and the rest of the
    // name is kept.
    EXPECT_EQ(programSpelling("\xD0\x9B!"), "?!");
}

// Checks the order driveRoot follows: ORVO_DRIVE_ROOT as given, else orvo-dde-excel under
// XDG_DATA_HOME, else under HOME's .local/share; HOME is saved first and set back at the end.
TEST(DriveRootTest, FollowsTheEnvironment) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("ORVO_DRIVE_ROOT", "/srv/drives", 1);
    EXPECT_EQ(driveRoot(), fs::path("/srv/drives"));
    ::unsetenv("ORVO_DRIVE_ROOT");
    ::setenv("XDG_DATA_HOME", "/home/me/.data", 1);
    EXPECT_EQ(driveRoot(), fs::path("/home/me/.data/orvo-dde-excel"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(driveRoot(), fs::path("/home/me/.local/share/orvo-dde-excel"));
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace orvo::platform::linux
