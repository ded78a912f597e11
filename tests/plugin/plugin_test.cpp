// The whole plug-in on the fake platform: start-up on an empty drive, a second copy, a
// record from the host into the sheet, and a local command out to the host.

#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "shell/tray_messages.h"

namespace orvo {
namespace {

constexpr const char* kSettingsFile = "C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg";
constexpr const char* kTopic = "C:\\Glimmerstation.CFG\\[PalisadeHost.xls]Sheet1";
constexpr const char* kRowFile = "C:\\Glimmerstation.CFG\\PalisadeHost.POS";
// The fake clock reads 2026-03-04 09:05:30; the tests run in the "C" locale.
constexpr const char* kDateAndTime = "\t03/04/26\t09:05:30";

class PluginTest : public ::testing::Test {
  protected:
    bool anyCallStartingWith(std::string_view prefix) const {
        return !fake.callsStartingWith(prefix).empty();
    }

    fakes::FakePlatform fake;
    F_MAIN form;
    Plugin plugin{form, fake.platform()};
};

TEST_F(PluginTest, StartUpOnAnEmptyDriveWritesTheDefaultsAndWaitsInTheTray) {
    const shell::StartupResult started = plugin.start();

    ASSERT_TRUE(started.runsOn());
    EXPECT_EQ(fake.files.content(kSettingsFile),
              "C:\\Glimmerstation.CFG\\\r\n"
              "PalisadeHost.xls\r\n"
              "Sheet1\r\n"
              "1\r\n"
              "65536\r\n"
              "1\r\n"
              " 1 \r\n"
              " 1 \r\n"
              "0.0.0.0\r\n"
              "20296\r\n"
              " 0\r\n"
              "COLUMN\r\n"
              "ROW\r\n"
              " 0 \r\n"
              " 0 \r\n"
              "\r\n");
    EXPECT_FALSE(fake.window.visible);
    EXPECT_TRUE(fake.window.inTaskList);
    EXPECT_TRUE(fake.shell.iconPresent);
    EXPECT_EQ(form.AFF_TCP_STATUS.caption(), "LISTEN");
    EXPECT_EQ(fake.TCPIP.port, 20296);
    EXPECT_EQ(form.INP_IP_TCP.text(), fake.TCPIP.ip);
    EXPECT_EQ(fake.ddeSource.applications, std::vector<std::string>{"orvo-dde-excel"});
    EXPECT_EQ(fake.ddeSource.topic, "VESTRAL");
    EXPECT_FALSE(fake.process.endedWith);
}

// The instance's access.cfg says where the port listens before it first listens.
TEST_F(PluginTest, ListenRulesComeFromTheInstancesAccessFile) {
    fake.process.arguments = "/#Line2#";
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\access.cfg",
                       "listen_address=127.0.0.1\r\nallowed_peers=127.0.0.1, 10.0.0.5\r\n");
    ASSERT_TRUE(plugin.start().runsOn());
    EXPECT_EQ(fake.TCPIP.listenRules.address, "127.0.0.1");
    EXPECT_EQ(fake.TCPIP.listenRules.allowedPeers,
              (std::vector<std::string>{"127.0.0.1", "10.0.0.5"}));
    EXPECT_EQ(form.INP_IP_TCP.text(), "127.0.0.1");
    EXPECT_EQ(form.AFF_TCP_STATUS.caption(), "LISTEN");
    const auto rulesSet =
        std::find(fake.log.begin(), fake.log.end(), "socket.TCPIP.setListenRules 127.0.0.1");
    EXPECT_LT(rulesSet, std::find(fake.log.begin(), fake.log.end(), "socket.TCPIP.listen"));
}

// A named copy serves the shared name and its own; an unnamed copy only the shared one.
TEST_F(PluginTest, NamedCopyAlsoServesItsOwnApplicationName) {
    struct Case {
        const char* arguments;
        std::vector<std::string> applications;
    };
    const Case cases[] = {
        {"", {"orvo-dde-excel"}},
        {"/#Line2#", {"orvo-dde-excel", "orvo-dde-excel_Line2"}},
        {"-x /# Line 3 # -y", {"orvo-dde-excel", "orvo-dde-excel_Line 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fakes::FakePlatform platform;
        platform.process.arguments = c.arguments;
        F_MAIN copyForm;
        Plugin copy{copyForm, platform.platform()};
        ASSERT_TRUE(copy.start().runsOn());
        EXPECT_EQ(platform.ddeSource.applications, c.applications);
        EXPECT_EQ(platform.ddeSource.topic, "VESTRAL");
    }
}

TEST_F(PluginTest, SecondUnnamedCopyEndsBeforeTouchingFilesIconOrSockets) {
    fake.process.otherCopy = true;

    const shell::StartupResult started = plugin.start();

    EXPECT_EQ(started.outcome, shell::StartupOutcome::Ended);
    EXPECT_EQ(fake.process.endedWith, 0);
    for (const char* service :
         {"files.", "shell.", "socket.", "ddeSource.serve", "dde.", "window."}) {
        EXPECT_FALSE(anyCallStartingWith(service)) << service;
    }
    // It asks the copy that holds the shared name to show its window.
    EXPECT_EQ(fake.callsStartingWith("ddeSource."),
              std::vector<std::string>{"ddeSource.askToShowWindow orvo-dde-excel"});
    EXPECT_EQ(fake.process.toldUser.size(), 1u);
    EXPECT_FALSE(fake.files.content(kSettingsFile));
    EXPECT_FALSE(fake.shell.iconPresent);
}

// Records kept by an earlier run of the instance wait in its own configuration folder
// and reach the sheet once it answers.
TEST_F(PluginTest, RecordsLeftWaitingByAnEarlierRunOfTheInstanceGoFirst) {
    fake.process.arguments = "/#Line2#";
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\DDE_Waiting.txt",
                       std::string("P\tExcel|") +
                           "C:\\\\Glimmerstation.CFG\\\\[PalisadeHost.xls]Sheet1" +
                           "\t7\t1\tkept\tR7C1:R7C1\n");
    ASSERT_TRUE(plugin.start().runsOn());
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "1 waiting");

    fake.files.addFile("C:\\Glimmerstation.CFG\\PalisadeHost.xls", "");
    fake.excel.topics.insert(kTopic);
    fake.advance(form, 1500);  // the monitor sees the sheet
    ASSERT_EQ(fake.excel.pokes.size(), 1u);
    EXPECT_EQ(fake.excel.pokes[0].item, "R7C1:R7C1");
    EXPECT_EQ(fake.excel.pokes[0].data, "kept");
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_FALSE(fake.files.fileExists("C:\\Glimmerstation.CFG_Line2\\DDE_Waiting.txt"))
        << "the earlier version's file is taken over once";
}

// Setting records aside is offered while the settings are open with the password.
TEST_F(PluginTest, TheWaitingListOffersSetAsideWhileTheSettingsAreOpen) {
    fake.process.arguments = "/#Line2#";
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\DDE_Waiting.txt",
                       std::string("P\tExcel|") +
                           "C:\\\\Glimmerstation.CFG\\\\[PalisadeHost.xls]Sheet1" +
                           "\t7\t1\tkept\tR7C1:R7C1\n");
    ASSERT_TRUE(plugin.start().runsOn());
    form.AFF_DDE_WAITING.click();
    form.INP_PASS.setText(form.AFF_PASSWORD.caption());
    fake.window.waitingListAnswers.push_back({platform::WaitingListAction::SetAside, {0}});
    form.AFF_DDE_WAITING.click();

    ASSERT_EQ(fake.window.waitingLists.size(), 2u);
    EXPECT_FALSE(fake.window.waitingLists[0].setAsideAllowed);
    EXPECT_TRUE(fake.window.waitingLists[1].setAsideAllowed);
    EXPECT_EQ(form.AFF_DDE_WAITING.caption(), "");
    EXPECT_NE(fake.files.content("C:\\Glimmerstation.CFG_Line2\\DDE_SetAside.txt")
                  .value_or("")
                  .find("kept"),
              std::string::npos);
}

// The host has connected to the listening socket of a started plug-in.
class ConnectedPluginTest : public PluginTest {
  protected:
    void SetUp() override {
        fake.excel.topics.insert(kTopic);
        ASSERT_TRUE(plugin.start().runsOn());
        fake.TCPIP.onConnectionRequest.emit(platform::RequestId{7});
        ASSERT_EQ(form.AFF_TCP_STATUS.caption(), "CONNECT");
    }

    std::vector<fakes::FakeSpreadsheet::Poke> acceptedPokes() const {
        std::vector<fakes::FakeSpreadsheet::Poke> accepted;
        for (const auto& poke : fake.excel.pokes) {
            if (poke.accepted) accepted.push_back(poke);
        }
        return accepted;
    }
};

TEST_F(ConnectedPluginTest, RecordFromTheHostLandsInTheNextRowOfTheSheet) {
    fake.TCPIPLISTEN.receive(link::recordFrame("12.50;OK"));

    const auto pokes = acceptedPokes();
    ASSERT_EQ(pokes.size(), 1u);
    EXPECT_EQ(pokes[0].topic, kTopic);
    EXPECT_EQ(pokes[0].item, "R1C1:R1C3");
    EXPECT_EQ(pokes[0].data, std::string("12.50;OK") + kDateAndTime);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "2");
    EXPECT_EQ(fake.files.content(kRowFile), "2\r\n");

    // The next record, split across two reads, goes one row further down.
    const std::string frame = link::recordFrame("13.00;OK");
    fake.TCPIPLISTEN.receive(frame.substr(0, 5));
    fake.TCPIPLISTEN.receive(frame.substr(5));

    ASSERT_EQ(acceptedPokes().size(), 2u);
    EXPECT_EQ(acceptedPokes()[1].item, "R2C1:R2C3");
    EXPECT_EQ(fake.files.content(kRowFile), "3\r\n");
}

// Once every record is in, the waiting count is empty and hidden: the icon's right button
// still brings the delivered records up, and a delivered record can be sent again from there.
TEST_F(ConnectedPluginTest, TheIconsRightButtonShowsTheHistoryWhenNothingWaits) {
    fake.TCPIPLISTEN.receive(link::recordFrame("12.50;OK"));
    ASSERT_EQ(form.AFF_DDE_WAITING.caption(), "");
    form.INP_PASS.setText(form.AFF_PASSWORD.caption());
    fake.window.waitingListAnswers.push_back(
        {platform::WaitingListAction::SendAgain, {0}, {}, false});

    form.pichook.mouseMove(
        0, 0, static_cast<float>(shell::kRightButtonDown * fake.window.twipsPerPixel), 0);

    ASSERT_EQ(fake.window.waitingLists.size(), 1u);
    ASSERT_EQ(fake.window.waitingLists[0].history.rows.size(), 1u);
    EXPECT_EQ(fake.window.waitingLists[0].history.rows[0].row, "1");
    const auto pokes = acceptedPokes();
    ASSERT_EQ(pokes.size(), 2u);
    EXPECT_EQ(pokes[1].item, "R1C1:R1C3");
    EXPECT_EQ(pokes[1].data, pokes[0].data);
}

TEST_F(ConnectedPluginTest, LocalDdeCommandGoesToTheHostBehindThePrefix) {
    EXPECT_EQ(fake.ddeSource.onExecute("[SELECT(\"R1C1\")]"), platform::ExecuteAnswer::Queued);

    ASSERT_EQ(fake.TCPIPLISTEN.sent.size(), 1u);
    const std::string& sent = fake.TCPIPLISTEN.sent.front();
    ASSERT_EQ(link::COMMAND_PREFIX.size(), 10u);
    EXPECT_EQ(sent.substr(0, 10), link::COMMAND_PREFIX);
    EXPECT_EQ(sent.substr(10), "[SELECT(\"R1C1\")]");
}

}  // namespace
}  // namespace orvo
