/*
 * Tests LinuxFiles on a fresh mkdtemp drive root that ORVO_DRIVE_ROOT names. It covers path
 * mapping, case-insensitive matching of existing names, Latin-1 program names stored as UTF-8, and
 * which entries count as ordinary files. Replace must look atomic to readers and to a writer
 * killed partway, and overwrite must go to whatever file the path names at that moment. Writes,
 * reads and held journal files must never go through a link planted at the file's place. Held
 * files must stay exclusive across processes and cut a short write back off. Several tests fork a
 * child that builds its own LinuxFiles on the same root and is then killed or exits.
 */
#include "platform/linux/linux_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/linux/drive_mapping.h"

namespace orvo::platform::linux {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary so CR LF pairs and NUL bytes come back exactly; a missing file
// gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists one level of the folder, hidden entries included, as a set so order does not matter;
// directory_iterator throws if the folder is missing.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // The old value is copied into a string before setenv runs, since setenv can change what
    // getenv's pointer shows; a null value unsets the variable for the object's life.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores the saved value, or unsets the variable if it had none before.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Held as a pointer without a copy, so the name must outlive the object, as the string
    // literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh drive root in a temporary folder, named by ORVO_DRIVE_ROOT.
class LinuxFilesTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the temporary root exists before env_ names it.
    LinuxFilesTest() : root_(makeRoot()), env_("ORVO_DRIVE_ROOT", root_.c_str()) {}
    ~LinuxFilesTest() override { fs::remove_all(root_); }

    // mkdtemp fills in the XXXXXX in the string's own buffer and returns that buffer, or null on
    // failure.
    static fs::path makeRoot() {
        std::string pattern = (fs::temp_directory_path() / "orvo-files-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    fs::path root_;
    ScopedEnv env_;
    // Declared after env_, so it is built while ORVO_DRIVE_ROOT already names the temporary root.
    LinuxFiles files;
};

TEST_F(LinuxFilesTest, DriveRootComesFromTheEnvironment) {
    EXPECT_EQ(files.driveRoot(), root_);
    // From here until the test ends ORVO_DRIVE_ROOT is unset, so the free driveRoot must fall back
    // to the other variables.
    ScopedEnv noRoot("ORVO_DRIVE_ROOT", nullptr);
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(driveRoot(), fs::path("/srv/data/orvo-dde-excel"));
    }
    ScopedEnv home("HOME", "/home/me");
    // An unset, empty or relative XDG_DATA_HOME is each passed over in favour of HOME's
    // .local/share.
    for (const char* invalid : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", invalid);
        EXPECT_EQ(driveRoot(), fs::path("/home/me/.local/share/orvo-dde-excel"));
    }
}

TEST_F(LinuxFilesTest, MapsWindowsPaths) {
    // A path with neither a drive nor a leading separator is taken relative to the process's
    // current folder.
    const fs::path current = fs::current_path();
    const struct {
        std::string windows;
        fs::path native;
    } cases[] = {
        {"C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg",
         root_ / "drive_c/Glimmerstation.CFG/DDE_Ethernet.cfg"},
        {"d:/Data/Book1.POS", root_ / "drive_d/Data/Book1.POS"},
        {"C:", root_ / "drive_c"},
        {"C:\\..\\..\\a\\.\\b\\..\\c.txt", root_ / "drive_c/a/c.txt"},
        {"\\srv\\orvo\\data", "/srv/orvo/data"},
        {"Book1.POS", current / "Book1.POS"},
    };
    // Nothing exists under the root here, so each name keeps the case given; in the fourth case
    // the two leading '..' stay at drive_c and 'b\..' cancels out, leaving a/c.txt.
    for (const auto& [windows, native] : cases)
        EXPECT_EQ(files.nativePath(windows), native) << windows;
}

TEST_F(LinuxFilesTest, ExistingComponentsMatchWithoutRegardToCase) {
    // The second call names the same folder in another case, so it fails and no second folder
    // appears.
    EXPECT_TRUE(files.createFolder("C:\\Glimmerstation.CFG"));
    EXPECT_FALSE(files.createFolder("C:\\GLIMMERSTATION.cfg"));
    EXPECT_EQ(namesIn(root_ / "drive_c"), std::set<std::string>{"Glimmerstation.CFG"});

    // Both replaces land on one file that keeps the first spelling given, and the second content
    // wins.
    EXPECT_TRUE(files.replaceFile("c:\\glimmerstation.cfg\\DDE_Ethernet.cfg", "one"));
    EXPECT_TRUE(files.replaceFile("C:\\Glimmerstation.CFG\\dde_ethernet.CFG", "two"));
    EXPECT_EQ(namesIn(root_ / "drive_c/Glimmerstation.CFG"),
              std::set<std::string>{"DDE_Ethernet.cfg"});
    EXPECT_TRUE(files.fileExists("C:\\GLIMMERSTATION.CFG\\DDE_ETHERNET.CFG"));
    EXPECT_EQ(files.readFile("c:/glimmerstation.cfg/dde_ethernet.cfg"), "two");
}

TEST_F(LinuxFilesTest, NamesAreLatin1InTheProgramAndUtf8OnDisk) {
    // Only the drive folder is made here; the file itself is created by the replace.
    fs::create_directories(root_ / "drive_c");
    EXPECT_TRUE(
        files.replaceFile("C:\\Donn\xE9"
                          "es.POS",
                          "7\r\n"));
    // On disk the program's single byte 0xE9 is stored as two bytes, yet the uppercase read and
    // the lookup below still match it.
    EXPECT_EQ(namesIn(root_ / "drive_c"), std::set<std::string>{"Donn\xC3\xA9"
                                                                "es.POS"});
    EXPECT_EQ(files.readFile("C:\\DONN\xC9"
                             "ES.pos"),
              "7\r\n");
    // findOrdinaryFile answers with the stored name in the program's eight-bit spelling, not in
    // the case it was asked for.
    EXPECT_EQ(files.findOrdinaryFile("C:\\",
                                     "DONN\xC9"
                                     "ES.pos"),
              "Donn\xE9"
              "es.POS");
}

TEST_F(LinuxFilesTest, OrdinaryFilesAreRegularFilesOnly) {
    const fs::path folder = root_ / "drive_c/Data";
    fs::create_directories(folder / "Sub.xls");
    std::ofstream(folder / "b.xls") << "b";
    std::ofstream(folder / "A.xls") << "a";
    // A leading dot hides a file from both the lookups and holdsOrdinaryFiles.
    std::ofstream(folder / ".hidden.xls") << "h";
    // A link to a regular file is found as an ordinary file; a link to a folder, as the table
    // shows, is not.
    fs::create_symlink(folder / "A.xls", folder / "Link.xls");
    fs::create_symlink(folder / "Sub.xls", folder / "LinkToFolder.xls");
    // Found as the folder spells it: the exact name at once, another case by a search.
    const struct {
        const char* name;
        std::optional<std::string> found;
    } lookups[] = {{"A.xls", "A.xls"},
                   {"a.XLS", "A.xls"},
                   {"Link.xls", "Link.xls"},
                   {"B.xls", "b.xls"},
                   {"Sub.xls", std::nullopt},
                   {"LinkToFolder.xls", std::nullopt},
                   {".hidden.xls", std::nullopt},
                   {"missing.xls", std::nullopt}};
    for (const auto& [name, found] : lookups)
        EXPECT_EQ(files.findOrdinaryFile("C:\\DATA\\", name), found) << name;
    // true for a folder with a visible ordinary file, false for a folder with none (Sub.xls is
    // empty), and nullopt for a file or a missing path.
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\DATA\\"), true);
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\Data\\Sub.xls"), false);
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\Data\\A.xls"), std::nullopt);
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\Missing"), std::nullopt);
    // Only the hidden file and the Sub.xls folder remain after this.
    for (const char* name : {"A.xls", "b.xls", "Link.xls"}) fs::remove(folder / name);
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\Data"), false) << "a folder, hidden files only";
    // A folder counts as a file for neither fileExists nor readFile.
    EXPECT_FALSE(files.fileExists("C:\\Data\\Sub.xls"));
    EXPECT_EQ(files.readFile("C:\\Data\\Sub.xls"), std::nullopt);
}

// Each call makes exactly one level: a missing parent makes it fail, and so does a folder that
// already exists.
TEST_F(LinuxFilesTest, CreateFolderMakesOneLevel) {
    EXPECT_FALSE(files.createFolder("C:\\a\\b"));
    EXPECT_TRUE(files.createFolder("C:\\a"));
    EXPECT_FALSE(files.createFolder("C:\\a"));
    EXPECT_TRUE(files.createFolder("C:\\a\\b"));
    EXPECT_TRUE(fs::is_directory(root_ / "drive_c/a/b"));
}

TEST_F(LinuxFilesTest, RemoveFileRemovesOrdinaryFilesOnly) {
    fs::create_directories(root_ / "drive_c/Folder");
    std::ofstream(root_ / "drive_c/x.POS") << "1";
    // The remove matches in any case; a second remove finds nothing, and a folder at the path is
    // left in place.
    EXPECT_TRUE(files.removeFile("C:\\X.pos"));
    EXPECT_FALSE(fs::exists(root_ / "drive_c/x.POS"));
    EXPECT_FALSE(files.removeFile("C:\\X.pos"));
    EXPECT_FALSE(files.removeFile("C:\\Folder"));
    EXPECT_TRUE(fs::is_directory(root_ / "drive_c/Folder"));
}

TEST_F(LinuxFilesTest, ReplaceIsByteExactAndKeepsThePermissions) {
    // Ten bytes, 4 for 'line', 2 for CR LF, the NUL, the single byte 0xE9 and 2 more for CR LF;
    // the length argument keeps the string from stopping at the NUL.
    const std::string content("line\r\n\0\xE9\r\n", 10);
    ASSERT_TRUE(files.replaceFile("C:\\row.POS", content));
    const fs::path file = root_ / "drive_c/row.POS";
    EXPECT_EQ(contentOf(file), content);

    // Modes set by hand must survive a replace even though it writes through a temporary file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(files.replaceFile("C:\\row.POS", "2\r\n"));
    EXPECT_EQ(contentOf(file), "2\r\n");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(root_ / "drive_c"), std::set<std::string>{"row.POS"})
        << "no temporary file left";
}

TEST_F(LinuxFilesTest, FailedReplaceLeavesNothingBehind) {
    // A missing folder is not made for the file.
    EXPECT_FALSE(files.replaceFile("C:\\Missing\\DDE_Ethernet.cfg", "x"));
    EXPECT_FALSE(fs::exists(root_ / "drive_c/Missing"));

    // A folder standing at the file's place makes the replace fail and is left as it was.
    fs::create_directories(root_ / "drive_c/Cfg/Taken.cfg");
    EXPECT_FALSE(files.replaceFile("C:\\Cfg\\Taken.cfg", "x"));
    EXPECT_EQ(namesIn(root_ / "drive_c/Cfg"), std::set<std::string>{"Taken.cfg"});

    if (::geteuid() != 0) {  // the owner of every file writes anywhere
        std::ofstream(root_ / "drive_c/Cfg/Locked.cfg") << "old";
        // Read and search but no write on the folder, so no file can be made or renamed in it, and
        // the old content must stay.
        fs::permissions(root_ / "drive_c/Cfg", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(files.replaceFile("C:\\Cfg\\Locked.cfg", "new"));
        // Write access comes back before the check so the fixture's remove_all can clear the
        // folder.
        fs::permissions(root_ / "drive_c/Cfg", fs::perms::owner_all);
        EXPECT_EQ(contentOf(root_ / "drive_c/Cfg/Locked.cfg"), "old");
    }
}

// A writer killed at any moment, and every reader meanwhile, sees the old or the new file whole.
TEST_F(LinuxFilesTest, ReplaceIsAtomicForReadersAndAKilledWriter) {
    // The two contents differ in length and letter, so a torn mix, a short file or an empty one
    // fails the comparison below.
    const std::string first(4000, 'a');
    const std::string second(9000, 'b');
    ASSERT_TRUE(files.replaceFile("C:\\row.POS", first));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child never returns: it alternates the two contents through its own LinuxFiles on the
    // same root until it is killed.
    if (writer == 0) {
        LinuxFiles childFiles(root_);
        for (unsigned i = 0;; ++i)
            childFiles.replaceFile("C:\\row.POS", i % 2 == 0 ? second : first);
    }
    // Read until the writer has been seen to replace the file a number of times.
    int replacementsSeen = 0;
    std::optional<std::string> previous = first;
    // The cap on reads ends the loop if the writer stalls, and then fewer than 50 changes fails
    // the check below.
    for (long read = 0; read < 1000000 && replacementsSeen < 50; ++read) {
        const auto content = files.readFile("C:\\row.POS");
        // A nullopt read fails this too, so the file must never be seen missing between
        // replacements.
        ASSERT_TRUE(content == first || content == second) << "read " << read;
        if (content != previous) ++replacementsSeen;
        previous = content;
    }
    ::kill(writer, SIGKILL);
    // waitpid reaps the killed child.
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(replacementsSeen, 50);
    const auto last = files.readFile("C:\\row.POS");
    EXPECT_TRUE(last == first || last == second);
    // A temporary file left by the killed writer is hidden.
    fs::remove(root_ / "drive_c/row.POS");
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\"), false);
}

TEST_F(LinuxFilesTest, OverwriteCreatesCutsAndKeepsThePermissions) {
    const fs::path file = root_ / "drive_c/row.POS";
    // Unlike a write to a held file, overwrite creates the file when it is missing.
    ASSERT_TRUE(files.overwriteFile("C:\\row.POS", "65536\r\n"));
    EXPECT_EQ(contentOf(file), "65536\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The shorter content cuts the file to its own length; the name matches in another case and
    // the modes set by hand remain.
    ASSERT_TRUE(files.overwriteFile("c:\\ROW.pos", "1\r\n"));
    EXPECT_EQ(contentOf(file), "1\r\n");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(root_ / "drive_c"), std::set<std::string>{"row.POS"});

    // Fails with no folder to write in, and with a folder at the file's place.
    EXPECT_FALSE(files.overwriteFile("C:\\Missing\\row.POS", "1\r\n"));
    fs::create_directories(root_ / "drive_c/Taken.POS");
    EXPECT_FALSE(files.overwriteFile("C:\\Taken.POS", "1\r\n"));
}

// The file is kept open from one overwrite to the next; whatever happened to it in
// between, the next overwrite goes to the file that the path names then, never to a file
// that is gone, nor through a link.
TEST_F(LinuxFilesTest, AnOverwriteGoesToTheFileThePathNamesNow) {
    const fs::path folder = root_ / "drive_c/Data";
    const fs::path file = folder / "Book.POS";
    const fs::path victim = root_ / "victim.txt";
    const struct {
        const char* name;
        std::function<void()> change;
        bool written;
    } cases[] = {
        {"nothing", [] {}, true},
        {"removed", [&] { fs::remove(file); }, true},
        {"replaced",
         [&] {
             std::ofstream(folder / "other") << "other";
             fs::rename(folder / "other", file);
         },
         true},
        {"grown by another writer", [&] { std::ofstream(file, std::ios::app) << "tail\r\n"; },
         true},
        {"a link in its place",
         [&] {
             fs::remove(file);
             fs::create_symlink(victim, file);
         },
         false},
        {"its folder renamed", [&] { fs::rename(folder, root_ / "drive_c/Moved"); }, false},
    };
    // Each case starts from a fresh drive_c and a fresh victim, so a write through a link in an
    // earlier case cannot hide a later one.
    for (const auto& c : cases) {
        fs::remove_all(root_ / "drive_c");
        fs::create_directories(folder);
        std::ofstream(victim) << "mine";
        ASSERT_TRUE(files.overwriteFile("C:\\Data\\Book.POS", "65536\r\n")) << c.name;
        c.change();
        // A file that was removed, replaced or grown gets exactly the new content at the path; a
        // link at the path or a moved folder makes the write fail.
        EXPECT_EQ(files.overwriteFile("C:\\Data\\Book.POS", "7\r\n"), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(contentOf(file), "7\r\n") << c.name;
        }
        EXPECT_EQ(contentOf(victim), "mine") << c.name;
    }
    EXPECT_FALSE(fs::exists(folder)) << "no folder is made again";
    // The file that moved with its folder keeps the first overwrite's content, so the second did
    // not reach it either.
    EXPECT_EQ(contentOf(root_ / "drive_c/Moved/Book.POS"), "65536\r\n");
}

// Drive C: is always there; another drive exists only once its folder does. Writing to a
// drive that does not exist makes no folder (a row position file beside a workbook on
// such a drive is not written).
TEST_F(LinuxFilesTest, WritesOnAMissingDriveMakeNoFolder) {
    // Each write names drive D:, whose folder does not exist yet.
    const std::vector<std::pair<const char*, std::function<bool(LinuxFiles&)>>> writes = {
        {"overwrite", [](LinuxFiles& f) { return f.overwriteFile("D:\\Book.POS", "1\r\n"); }},
        {"replace", [](LinuxFiles& f) { return f.replaceFile("D:\\Book.cfg", "x"); }},
        {"create folder", [](LinuxFiles& f) { return f.createFolder("D:\\Data"); }},
        {"overwrite in a folder",
         [](LinuxFiles& f) { return f.overwriteFile("D:\\Data\\Book.POS", "1\r\n"); }},
    };
    for (const auto& [name, write] : writes) {
        EXPECT_FALSE(write(files)) << name;
        // Nothing at all may appear under the root, not even drive_d.
        EXPECT_TRUE(namesIn(root_).empty()) << name;
    }
    // Once drive_d exists the same writes succeed in order; the folder is made before the
    // overwrite that goes into it.
    fs::create_directories(root_ / "drive_d");
    for (const auto& [name, write] : writes) EXPECT_TRUE(write(files)) << name;
    EXPECT_EQ(namesIn(root_ / "drive_d"), (std::set<std::string>{"Book.POS", "Book.cfg", "Data"}));

    // drive_c was never made in this test, yet a write to C: succeeds.
    EXPECT_TRUE(files.overwriteFile("C:\\row.POS", "1\r\n")) << "drive C: is always there";
}

// The workbook named with a NUL and more text must not be taken for the workbook: the row
// file built from it is not written and the workbook is not found.
TEST_F(LinuxFilesTest, PathsThatNameNoFileAreRefused) {
    using namespace std::string_literals;
    fs::create_directories(root_ / "drive_c/Data");
    const fs::path workbook = root_ / "drive_c/Data/Book.xlsx";
    std::ofstream(workbook) << "workbook";
    // The s suffix keeps the NUL and the text after it in the string, which a plain literal would
    // cut off.
    const std::string nul = "C:\\Data\\Book.xlsx\0a.POS"s;
    const std::vector<std::pair<const char*, std::function<bool(LinuxFiles&)>>> refused = {
        {"overwrite", [&](LinuxFiles& f) { return f.overwriteFile(nul, "2\r\n"); }},
        {"append", [&](LinuxFiles& f) { return f.appendFile(nul, "x"); }},
        {"replace", [&](LinuxFiles& f) { return f.replaceFile(nul, "x"); }},
        {"create folder", [&](LinuxFiles& f) { return f.createFolder(nul); }},
        {"remove", [&](LinuxFiles& f) { return f.removeFile(nul); }},
        {"exists", [&](LinuxFiles& f) { return f.fileExists(nul); }},
        {"read", [&](LinuxFiles& f) { return f.readFile(nul).has_value(); }},
        {"find",
         [](LinuxFiles& f) { return f.findOrdinaryFile("C:\\Data", "Book.xlsx\0a"s).has_value(); }},
        {"list", [](LinuxFiles& f) { return f.holdsOrdinaryFiles("C:\\Data\0x"s).has_value(); }},
        {"forbidden byte", [](LinuxFiles& f) { return f.overwriteFile("C:\\Data\\Book|x", "2"); }},
    };
    // Every operation must refuse, returning false, or nullopt for the lookups, which has_value
    // turns into false.
    for (const auto& [name, operation] : refused) EXPECT_FALSE(operation(files)) << name;
    EXPECT_EQ(contentOf(workbook), "workbook");
    EXPECT_EQ(namesIn(root_ / "drive_c/Data"), std::set<std::string>{"Book.xlsx"});
    EXPECT_EQ(files.holdsOrdinaryFiles("C:\\Data"), true) << "the folder itself is fine";
}

// Files may hold records and passwords; folders hold such files: the drive root and drive
// C: when they are made at the first write, as well as the folders made on the drive.
TEST_F(LinuxFilesTest, NewFilesAndFoldersAreTheOwnersAlone) {
    // The root lies two levels below an existing folder, so the first write must make the data
    // home, the root and drive_c.
    const fs::path dataHome = root_ / "data";
    LinuxFiles fresh(dataHome / "orvo-dde-excel");
    // With a umask of 022, group and others would keep read access unless the code sets the modes
    // itself; the checks below expect 0700 and 0600.
    const mode_t oldMask = ::umask(022);
    EXPECT_TRUE(fresh.createFolder("C:\\Cfg"));
    EXPECT_TRUE(fresh.replaceFile("C:\\Cfg\\settings.cfg", "x"));
    EXPECT_TRUE(fresh.overwriteFile("C:\\Cfg\\Book.POS", "1\r\n"));
    EXPECT_TRUE(fresh.appendFile("C:\\Cfg\\waiting.txt", "record\r\n"));
    ::umask(oldMask);
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    for (const fs::path& folder :
         {dataHome, dataHome / "orvo-dde-excel", dataHome / "orvo-dde-excel/drive_c",
          dataHome / "orvo-dde-excel/drive_c/Cfg"})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    for (const char* name : {"settings.cfg", "Book.POS", "waiting.txt"})
        EXPECT_EQ(fs::status(dataHome / "orvo-dde-excel/drive_c/Cfg" / name).permissions(), owner)
            << name;
}

// A link planted where a file is written, in a folder that others may write to, must not
// send the write to the file it points at. A replace puts a file of its own in its place.
TEST_F(LinuxFilesTest, WritesNeverFollowALinkAtTheFilesPlace) {
    fs::create_directories(root_ / "drive_c/Shared");
    const fs::path victim = root_ / "victim.txt";
    const struct {
        const char* name;
        std::function<bool(LinuxFiles&)> write;
        bool written;
    } cases[] = {
        {"overwrite",
         [](LinuxFiles& f) { return f.overwriteFile("C:\\Shared\\Book.POS", "9\r\n"); }, false},
        {"append", [](LinuxFiles& f) { return f.appendFile("C:\\Shared\\Book.POS", "9\r\n"); },
         false},
        {"replace", [](LinuxFiles& f) { return f.replaceFile("C:\\Shared\\Book.POS", "9\r\n"); },
         true},
    };
    // Each round removes what the previous write left and plants a fresh link to the victim.
    for (const auto& c : cases) {
        std::ofstream(victim) << "mine";
        fs::remove(root_ / "drive_c/Shared/Book.POS");
        fs::create_symlink(victim, root_ / "drive_c/Shared/Book.POS");
        // overwrite and append refuse the link, while replace succeeds by putting its own file in
        // the link's place; the victim stays as it was in each case.
        EXPECT_EQ(c.write(files), c.written) << c.name;
        EXPECT_EQ(contentOf(victim), "mine") << c.name;
    }
}

// A file in a folder that others may write to is read as what it holds: a link planted at
// its place (the row file beside a shared workbook pointing at a file of the user's) is not
// followed, and a pipe planted there neither holds the read nor gives it content.
TEST_F(LinuxFilesTest, ReadsNeverFollowALinkAtTheFilesPlace) {
    const fs::path folder = root_ / "drive_c/Shared";
    fs::create_directories(folder / "Folder");
    const fs::path victim = root_ / "victim.txt";
    std::ofstream(victim) << "Rvictim-targetC1:R1C9\r\n";
    std::ofstream(folder / "Own.POS") << "12\r\n";
    fs::create_symlink(victim, folder / "Book.POS");
    fs::create_symlink(folder / "Own.POS", folder / "Linked.POS");
    fs::create_symlink(folder / "Folder", folder / "ToFolder.POS");
    // mkfifo makes a named pipe, and opening one for reading blocks until a writer appears, which
    // the read must not wait for.
    ASSERT_EQ(::mkfifo((folder / "Pipe.POS").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::optional<std::string> content;
    } cases[] = {
        {"Own.POS", "12\r\n"},        {"own.pos", "12\r\n"},          {"Book.POS", std::nullopt},
        {"Linked.POS", std::nullopt}, {"ToFolder.POS", std::nullopt}, {"Pipe.POS", std::nullopt},
        {"Folder", std::nullopt},     {"Missing.POS", std::nullopt},
    };
    // Only the regular file is read, in any case; links to a file or a folder, the pipe, a folder
    // and a missing name each give nullopt.
    for (const auto& [name, content] : cases)
        EXPECT_EQ(files.readFile(std::string("C:\\Shared\\") + name), content) << name;
}

// --- Held files: the journal of records on their way to the sheet ----------------------

TEST_F(LinuxFilesTest, AHeldFileIsHeldByOneHolderAtATimeAndFreedWhenItsHolderEnds) {
    ASSERT_TRUE(files.createFolder("C:\\Cfg"));
    // holdFile returns an owning pointer, or nullptr when the file cannot be held.
    auto first = files.holdFile("C:\\Cfg\\journal.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(files.holdFile("C:\\Cfg\\journal.txt"), nullptr) << "held in this process";
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        LinuxFiles childFiles(root_);
        ::_exit(childFiles.holdFile("C:\\Cfg\\journal.txt") == nullptr ? 0 : 1);
    }
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "held against another process";
    // Releasing the holder frees the file for the next holdFile.
    first.reset();
    EXPECT_NE(files.holdFile("C:\\Cfg\\journal.txt"), nullptr);
}

TEST_F(LinuxFilesTest, AHeldFileKeepsItsBytesThroughAppendReplaceAndClear) {
    ASSERT_TRUE(files.createFolder("C:\\Cfg"));
    auto held = files.holdFile("C:\\Cfg\\journal.txt");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->append("one\n"));
    ASSERT_TRUE(held->append("two\n"));
    EXPECT_EQ(held->read(0, 100), "one\ntwo\n");
    // read takes an offset and a byte count: offset 4 skips 'one\n', and 2 bytes give 'tw'.
    EXPECT_EQ(held->read(4, 2), "tw");
    // replace swaps the whole content while the file stays held, and the append then lands after
    // it, giving 9 bytes.
    ASSERT_TRUE(held->replace("new\n"));
    ASSERT_TRUE(held->append("more\n"));
    ASSERT_TRUE(held->sync());
    EXPECT_EQ(contentOf(root_ / "drive_c/Cfg/journal.txt"), "new\nmore\n");
    EXPECT_EQ(held->size(), 9u);
    EXPECT_EQ(files.holdFile("C:\\Cfg\\journal.txt"), nullptr) << "still held after the replace";
    // clear empties the file, whose mode stays owner read and write.
    ASSERT_TRUE(held->clear());
    EXPECT_EQ(contentOf(root_ / "drive_c/Cfg/journal.txt"), "");
    EXPECT_EQ(fs::status(root_ / "drive_c/Cfg/journal.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A full disk cuts a write short: the part written is cut back off, so the file never
// ends in a torn entry, and the next write goes on from the last whole one.
TEST_F(LinuxFilesTest, AWriteCutShortIsCutBackOff) {
    ASSERT_TRUE(files.createFolder("C:\\Cfg"));
    auto held = files.holdFile("C:\\Cfg\\journal.txt");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->append(std::string(1000, 'a')));
    // The old limit and the SIGXFSZ handler are saved so both can be put back right after the one
    // write.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // test process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1500;  // the next write of 1000 bytes gets half way
    ::setrlimit(RLIMIT_FSIZE, &small);
    // With 1000 bytes already in the file, the limit of 1500 lets only 500 of these 1000 through
    // before the write fails.
    const bool written = held->append(std::string(1000, 'b'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(held->lastError().empty());
    // The 500 bytes that got through are gone again.
    EXPECT_EQ(contentOf(root_ / "drive_c/Cfg/journal.txt"), std::string(1000, 'a'));
    // The next append carries on right after the 1000 whole bytes.
    ASSERT_TRUE(held->append("c"));
    EXPECT_EQ(contentOf(root_ / "drive_c/Cfg/journal.txt"), std::string(1000, 'a') + "c");
}

// A journal that cannot be held safely is never used, and standard error names it: records
// that would be kept elsewhere, or in memory only, must not go unseen. A journal held by
// another copy is that copy's, which is nothing to say.
TEST_F(LinuxFilesTest, AHeldFileIsNeverOpenedThroughALinkAndWhatIsInItsPlaceIsSaid) {
    const fs::path folder = root_ / "drive_c/Cfg";
    const fs::path victim = root_ / "victim.txt";
    const struct {
        const char* name;
        const char* planted;  // the file in whose place something is put
        std::function<void(const fs::path&)> plant;
        bool onlyAsRoot;
    } cases[] = {
        {"a link at the journal", "journal.txt",
         [&](const fs::path& at) { fs::create_symlink(victim, at); }, false},
        {"a link at its lock", "journal.txt.lock",
         [&](const fs::path& at) { fs::create_symlink(victim, at); }, false},
        {"a pipe at the journal", "journal.txt",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
        {"another user's journal", "journal.txt",
         [](const fs::path& at) {
             std::ofstream(at) << "forged";
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.onlyAsRoot && ::geteuid() != 0) continue;  // only root gives a file away
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(victim) << "mine";
        // Something is planted either at the journal or at its lock file, journal.txt.lock.
        c.plant(folder / c.planted);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files.holdFile("C:\\Cfg\\journal.txt"), nullptr);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Standard error must name the planted path followed by a colon and a space, on exactly
        // one line.
        EXPECT_NE(said.find((folder / c.planted).string() + ": "), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(contentOf(victim), "mine");
    }

    // A clean folder: the second holdFile in this process is refused while the first holder lives,
    // and says nothing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto held = files.holdFile("C:\\Cfg\\journal.txt");
    ASSERT_NE(held, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files.holdFile("C:\\Cfg\\journal.txt"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "held by another copy";
}

// A writer killed at any moment leaves one of the rows it wrote as the first line.
TEST_F(LinuxFilesTest, OverwriteKilledAtAnyMomentLeavesARowFirst) {
    // Rows of different lengths, so an overwrite that left part of a longer row behind would still
    // have to start with a whole row.
    const std::vector<std::string> rows = {"9\r\n", "10\r\n", "65536\r\n", "1\r\n"};
    // Each round kills the writer after 500 microseconds plus 300 more per round, so the kills
    // fall at different moments of an overwrite.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(files.overwriteFile("C:\\row.POS", rows[0]));
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            LinuxFiles childFiles(root_);
            for (unsigned i = 0;; ++i)
                childFiles.overwriteFile("C:\\row.POS", rows[i % rows.size()]);
        }
        ::usleep(static_cast<useconds_t>(500 + 300 * round));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        const std::string content = files.readFile("C:\\row.POS").value_or("");
        // When find gives npos, adding 2 wraps to 1, so substr takes one byte and the check fails
        // for content with no row end, an empty file included.
        const std::string firstLine = content.substr(0, content.find("\r\n") + 2);
        EXPECT_NE(std::find(rows.begin(), rows.end(), firstLine), rows.end()) << content;
    }
}

TEST_F(LinuxFilesTest, WindowsPathForTheFileDialog) {
    fs::create_directories(root_ / "drive_c/Glimmerstation.CFG");
    // weakly_canonical resolves any link in the temporary folder's path, and the Windows spelling
    // of a file outside the drives is that resolved path with backslashes.
    std::string outside = (fs::weakly_canonical(root_) / "elsewhere.xls").string();
    std::replace(outside.begin(), outside.end(), '/', '\\');
    const struct {
        fs::path native;
        std::string windows;
    } cases[] = {
        {root_ / "drive_c/Glimmerstation.CFG/Book1.xls", "C:\\Glimmerstation.CFG\\Book1.xls"},
        {root_ / "drive_d", "D:\\"},
        {root_ / "drive_e/Donn\xC3\xA9"
                 "es.xls",
         "E:\\Donn\xE9"
         "es.xls"},
        {root_ / "elsewhere.xls", outside},
        {"/srv/orvo/x.xls", "\\srv\\orvo\\x.xls"},
        {"/", "\\"},
    };
    // Each case is checked both ways: nativePath must give back the path that windowsPath started
    // from.
    for (const auto& [native, windows] : cases) {
        EXPECT_EQ(files.windowsPath(native), windows) << native;
        EXPECT_EQ(files.nativePath(windows), native) << windows;
    }
    // A trailing slash leaves no trailing backslash, while a drive's own folder maps to a letter
    // with one, as the D: case shows.
    EXPECT_EQ(files.windowsPath(root_ / "drive_c/Glimmerstation.CFG/"), "C:\\Glimmerstation.CFG");
}

}  // namespace
}  // namespace orvo::platform::linux
