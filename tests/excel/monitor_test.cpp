/*
 * Drives the form's Excel link monitor through the harness's fake file system, fake Excel and
 * clock, and checks what its ticks show. A table of cases sets a folder, puts files and folders on
 * disk and chooses whether Excel serves the form's topic. After one tick it compares the status
 * caption, the colours of the status and of the folder, name and sheet fields, and whether
 * B_TST_ORVO is enabled. The other tests follow the monitor over several ticks: busy or silent
 * sheets, red marks that last until a success, lookups by name, the conversation it keeps open,
 * SW_NO_DATA, and a tick that fires while a command waits.
 */
#include <gtest/gtest.h>

#include "core/colour.h"
#include "core/macro.h"
#include "excel_harness.h"

namespace orvo::testing {
namespace {

// A field the monitor does not mark keeps the window background, so cases use this colour for
// fields that are neither red nor green.
constexpr Colour kUntouched = colours::windowBackground;

// One table row: the label names the test, and the last three colours are the expected backgrounds
// of the folder, name and sheet fields after one tick.
struct MonitorCase {
    const char* label;
    const char* folder;
    std::vector<std::string> files;    // put on disk
    std::vector<std::string> folders;  // put on disk
    // The topic inserted is whatever INP_XLS_DIR holds once the folder is set, so a case never
    // spells the topic out itself.
    bool workbookOpen;                 // Excel serves the topic
    const char* status;
    Colour path, name, sheet;
};

class MonitorOutcomeTest : public ::testing::TestWithParam<MonitorCase>, public ExcelHarness {};

TEST_P(MonitorOutcomeTest, Outcome) {
    const MonitorCase& c = GetParam();
    form.INP_EXCEL_PATH.setText(c.folder);
    for (const auto& file : c.files) fake.files.addFile(file, "");
    for (const auto& folder : c.folders) fake.files.addFolder(folder);
    // INP_XLS_DIR is read after setText on the folder, so the served topic follows the folder the
    // case typed.
    if (c.workbookOpen) fake.excel.topics.insert(form.INP_XLS_DIR.text());

    // Every test here advances 1500 per expected tick; the lookup test below advances 3000 and
    // sees two ticks' worth of lookups.
    fake.advance(form, 1500);

    // Only the word "CONNECT" counts as connected: the status turns green and B_TST_ORVO is
    // enabled. Every other caption gives red and a disabled button.
    const bool connected = std::string(c.status) == "CONNECT";
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), c.status);
    EXPECT_EQ(form.AFF_DDE_STATUS.backColour(), connected ? colours::green : colours::red);
    EXPECT_EQ(form.INP_EXCEL_PATH.backColour(), c.path);
    EXPECT_EQ(form.INP_EXCEL_NAME.backColour(), c.name);
    EXPECT_EQ(form.INP_EXCEL_SHEET.backColour(), c.sheet);
    EXPECT_EQ(form.B_TST_ORVO.enabled(), connected);
}

const Colour red = colours::red;
const Colour green = colours::green;

// Path cases mark only the folder field, a missing workbook marks only the name, and an unserved
// topic marks only the sheet. "C:/Data/" with forward slashes and a trailing separator still
// passes as the folder holding Other.xls. An empty folder with no topic marks both name and sheet,
// while a blank folder with the topic served connects. The last case finds "C:\DATA\LOG.XLS" from
// "c:\data" regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MonitorOutcomeTest,
    ::testing::Values(
        MonitorCase{"OnlySubFolders",
                    "C:\\Data",
                    {},
                    {"C:\\Data\\Sub"},
                    true,
                    "Path Error",
                    red,
                    kUntouched,
                    kUntouched},
        MonitorCase{"MissingFolder",
                    "C:\\Nowhere",
                    {},
                    {},
                    true,
                    "Path Error",
                    red,
                    kUntouched,
                    kUntouched},
        MonitorCase{"WorkbookMissing",
                    "C:/Data/",
                    {"C:\\Data\\Other.xls"},
                    {},
                    true,
                    "File Name Error",
                    kUntouched,
                    red,
                    kUntouched},
        MonitorCase{"WorkbookNotOpen",
                    "C:\\Data",
                    {"C:\\Data\\Log.xls"},
                    {},
                    false,
                    "Sheet Name Error",
                    kUntouched,
                    kUntouched,
                    red},
        MonitorCase{
            "NoFolderNotOpen", "", {}, {}, false, "Sheet or File Name Error", kUntouched, red, red},
        MonitorCase{"NoFolderOpen", " ", {}, {}, true, "CONNECT", green, green, green},
        MonitorCase{"Connected",
                    "C:\\Data",
                    {"C:\\Data\\Log.xls"},
                    {},
                    true,
                    "CONNECT",
                    green,
                    green,
                    green},
        MonitorCase{"FileNameWithoutRegardToCase",
                    "c:\\data",
                    {"C:\\DATA\\LOG.XLS"},
                    {},
                    true,
                    "CONNECT",
                    green,
                    green,
                    green}),
    NamedByLabel());

class MonitorTest : public ::testing::Test, public ExcelHarness {};

// A sheet that is there but busy or silent is said to be so: the target is right, and
// its fields keep their colours.
TEST_F(MonitorTest, ABusyOrSilentSheetIsShownAsSuchNotAsAWrongSheet) {
    serveWorkbook();
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    // Busy and Hung each give their own caption with a red status and a disabled button, while the
    // sheet field stays green.
    for (const auto& [mode, word] :
         {std::pair{fakes::FakeSpreadsheet::Mode::Busy, "Excel busy"},
          std::pair{fakes::FakeSpreadsheet::Mode::Hung, "Excel not answering"}}) {
        fake.excel.mode = mode;
        fake.advance(form, 1500);
        EXPECT_EQ(form.AFF_DDE_STATUS.caption(), word);
        EXPECT_EQ(form.AFF_DDE_STATUS.backColour(), colours::red);
        EXPECT_EQ(form.INP_EXCEL_SHEET.backColour(), colours::green) << word;
        EXPECT_FALSE(form.B_TST_ORVO.enabled());
    }
    // Going back to Answering returns to CONNECT with no setting changed.
    fake.excel.mode = fakes::FakeSpreadsheet::Mode::Answering;
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
}

// The separate harness is checked before any tick has run, and MAKE_EXCEL_TOPIC is then called
// directly.
TEST_F(MonitorTest, StatusIsLightRedUntilItsFirstChange) {
    ExcelHarness fresh(false);
    EXPECT_EQ(fresh.form.AFF_DDE_STATUS.backColour(), colours::lightRed);
    // With no tick involved, this call alone sets the caption to "---" and turns the status from
    // light red to plain red.
    fresh.excel.MAKE_EXCEL_TOPIC();
    EXPECT_EQ(fresh.form.AFF_DDE_STATUS.caption(), "---");
    EXPECT_EQ(fresh.form.AFF_DDE_STATUS.backColour(), colours::red);
}

// Partial progress clears no mark. After a Path Error, a right folder with the wrong workbook
// gives File Name Error, yet the folder stays red; all three fields turn green only at CONNECT.
TEST_F(MonitorTest, FolderStaysRedUntilTheNextSuccess) {
    form.INP_EXCEL_PATH.setText("C:\\Empty");
    fake.files.addFolder("C:\\Empty");
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "Path Error");

    form.INP_EXCEL_PATH.setText(kFolder);
    fake.files.addFile("C:\\Data\\Other.xls", "");
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "File Name Error");
    EXPECT_EQ(form.INP_EXCEL_PATH.backColour(), colours::red);
    EXPECT_EQ(form.INP_EXCEL_NAME.backColour(), colours::red);

    serveWorkbook();
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    for (TextBox* field : {&form.INP_EXCEL_PATH, &form.INP_EXCEL_NAME, &form.INP_EXCEL_SHEET}) {
        EXPECT_EQ(field->backColour(), colours::green) << field->name();
    }
    EXPECT_TRUE(form.B_TST_ORVO.enabled());
}

// The folder may hold many thousands of files: the workbook is looked up by its name,
// never by listing the folder. A name typed in another case is found once under the
// folder's spelling, which later ticks look up; a workbook that goes is still noticed.
TEST_F(MonitorTest, WorkbookIsLookedUpByNameAndItsSpellingIsKept) {
    form.INP_EXCEL_NAME.setText("LOG.XLS");
    fake.files.addFile("C:\\Data\\Log.xls", "");
    fake.excel.topics.insert("C:\\Data\\[LOG.XLS]Feuil1");
    fake.files.lookups.clear();
    // Two ticks: the first finds the typed spelling LOG.XLS, and the second looks up the disk's
    // Log.xls. Each tick makes a single find and lists nothing.
    fake.advance(form, 3000);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    EXPECT_EQ(fake.files.lookups,
              (std::vector<std::string>{"find C:\\Data\\LOG.XLS", "find C:\\Data\\Log.xls"}));

    fake.files.removeFile("C:\\Data\\Log.xls");
    fake.files.addFile("C:\\Data\\Other.xls", "");
    fake.files.lookups.clear();
    // The find under the kept spelling fails, and one "holds" query on the folder follows. Its
    // answer here leads to File Name Error rather than Path Error.
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "File Name Error");
    EXPECT_EQ(fake.files.lookups,
              (std::vector<std::string>{"find C:\\Data\\Log.xls", "holds C:\\Data\\"}));
}

TEST_F(MonitorTest, ConversationStaysOpenOnTheWorkbookAfterATick) {
    serveWorkbook();
    fake.advance(form, 1500);
    EXPECT_EQ(fake.excel.conversation, kTopic);
    // One tick opens exactly one conversation with Excel, on the workbook's topic, and leaves it
    // open.
    EXPECT_EQ(fake.callsStartingWith("dde.initiate"),
              (std::vector<std::string>{std::string("dde.initiate Excel|") + kTopic}));
}

TEST_F(MonitorTest, SentNoDataClosesTheLinkAndLeavesTheStatus) {
    serveWorkbook();
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");

    form.SW_NO_DATA.setValue(1);
    // The log is cleared so only this tick's calls are compared.
    fake.log.clear();
    fake.advance(form, 1500);
    // With SW_NO_DATA at 1 the tick only terminates the conversation. The status keeps its last
    // caption and colour.
    EXPECT_EQ(fake.callsStartingWith("dde."), (std::vector<std::string>{"dde.terminate"}));
    EXPECT_FALSE(fake.excel.conversation);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    EXPECT_EQ(form.AFF_DDE_STATUS.backColour(), colours::green);
}

TEST_F(MonitorTest, GreyedSentNoDataKeepsMonitoring) {
    serveWorkbook();
    // A value of 2 is not treated as set: the tick still monitors and keeps the conversation.
    form.SW_NO_DATA.setValue(2);
    fake.advance(form, 1500);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    EXPECT_EQ(fake.excel.conversation, kTopic);
}

// Calls do not hold the link: a tick that falls inside a command's call opens its own
// conversation, and the command still goes to the one it was sent on.
TEST_F(MonitorTest, TickDuringACommandLeavesTheCommandItsConversation) {
    serveWorkbook();
    fake.excel.macros.insert("Macro1");
    bool ticked = false;
    fake.excel.whileWaiting = [&] {
        // rfind with position 0 is a prefix test. The tick runs once, and only while the last
        // logged call is a dde.execute.
        if (ticked || fake.log.back().rfind("dde.execute", 0) != 0) return;
        ticked = true;
        fake.advance(form, 1500);  // the monitor's tick falls inside the wait for Excel
    };
    excel.EXCEL_EXECUTE(macroCommand("Macro1"));
    ASSERT_TRUE(ticked);
    ASSERT_EQ(fake.excel.commands.size(), 1u);
    // The command goes on the System topic and is accepted even though the nested tick opened a
    // conversation on the workbook.
    EXPECT_EQ(fake.excel.commands[0].topic, "System");
    EXPECT_TRUE(fake.excel.commands[0].accepted);
    EXPECT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
}

}  // namespace
}  // namespace orvo::testing
