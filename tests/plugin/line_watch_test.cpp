// The notification icon follows the line through the whole plug-in on the fake platform:
// the host, its records, a busy sheet, a port in use and a full disk, each told in the tip
// and marked on the icon.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "plugin/plugin.h"

namespace orvo {
namespace {

using platform::TrayMarks;

constexpr const char* kTopic = "C:\\Glimmerstation.CFG\\[PalisadeHost.xls]Sheet1";
const std::string kTitle = "Orvo DDE Port over Ethernet\n";

class LineWatchTest : public ::testing::Test {
  protected:
    void start() {
        fake.files.addFile("C:\\Glimmerstation.CFG\\PalisadeHost.xls", "");
        ASSERT_TRUE(plugin.start().runsOn());
        fake.advance(form, 1500);  // the connection monitor's first tick
    }
    void connectHost() {
        fake.TCPIP.onConnectionRequest.emit(platform::RequestId{7});
        ASSERT_EQ(form.AFF_TCP_STATUS.caption(), "CONNECT");
    }
    // The tip and the icon the shell shows once TIM_MSG has ticked.
    std::string tip() {
        fake.advance(form, 1000);
        return fake.shell.lastRecord ? fake.shell.lastRecord->tip() : "";
    }
    TrayMarks marks() const {
        return static_cast<TrayMarks>(fake.shell.lastRecord->hIcon - fake.shell.handles.icon);
    }

    fakes::FakePlatform fake;
    F_MAIN form;
    Plugin plugin{form, fake.platform()};
};

TEST_F(LineWatchTest, HostRecordsAndABusySheet) {
    fake.excel.topics.insert(kTopic);
    start();
    EXPECT_EQ(tip(), kTitle + "No host\nNo record today");
    EXPECT_EQ(marks(), TrayMarks::None);

    connectHost();
    fake.TCPIPLISTEN.receive(link::recordFrame("12.50;OK") + link::recordFrame("13.00;OK"));
    EXPECT_EQ(tip(), kTitle + "Host 192.168.1.50\n2 records today, last 09:05:30 row 2");
    EXPECT_EQ(marks(), TrayMarks::None);

    fake.excel.mode = fakes::FakeSpreadsheet::Mode::Busy;
    fake.TCPIPLISTEN.receive(link::recordFrame("13.50;OK"));
    EXPECT_EQ(tip(), kTitle +
                         "Host 192.168.1.50\n3 records today, last 09:05:30 row 3\n"
                         "1 record waits\nExcel busy");
    EXPECT_EQ(marks(), TrayMarks::WaitingAndError);

    // A newer connection from elsewhere replaces the host: the tip names the new one.
    fake.TCPIPLISTEN.peer = "192.168.1.77";
    fake.TCPIP.onConnectionRequest.emit(platform::RequestId{8});
    EXPECT_NE(tip().find("Host 192.168.1.77"), std::string::npos);

    fake.excel.mode = fakes::FakeSpreadsheet::Mode::Answering;
    fake.advance(form, 3000);  // the monitor's ticks try the waiting record again
    EXPECT_EQ(tip(), kTitle + "Host 192.168.1.77\n3 records today, last 09:05:30 row 3");
    EXPECT_EQ(marks(), TrayMarks::None);

    fake.TCPIPLISTEN.onClose.emit();
    EXPECT_EQ(tip(), kTitle + "No host\n3 records today, last 09:05:30 row 3");
}

TEST_F(LineWatchTest, PortInUseIsAnErrorUntilThePortOpens) {
    fake.excel.topics.insert(kTopic);
    fake.TCPIP.failListen = true;
    start();
    EXPECT_EQ(tip(), kTitle +
                         "No host\nNo record today\n"
                         "Port 20296 not open: The bound address is already in use");
    EXPECT_EQ(marks(), TrayMarks::Error);

    fake.TCPIP.failListen = false;
    fake.advance(form, 5000);  // the listen check
    ASSERT_EQ(form.AFF_TCP_STATUS.caption(), "LISTEN");
    EXPECT_EQ(tip(), kTitle + "No host\nNo record today");
    EXPECT_EQ(marks(), TrayMarks::None);
}

TEST_F(LineWatchTest, AWorkbookNotFoundAndAFullDiskAreErrors) {
    start();  // no sheet serves the workbook
    EXPECT_EQ(marks(), TrayMarks::Error);
    EXPECT_EQ(tip(), kTitle + "No host\nNo record today\n" + form.AFF_DDE_STATUS.caption());
    EXPECT_NE(form.AFF_DDE_STATUS.caption().find("Name Error"), std::string::npos);

    fake.excel.topics.insert(kTopic);
    fake.advance(form, 1500);
    ASSERT_EQ(form.AFF_DDE_STATUS.caption(), "CONNECT");
    EXPECT_EQ(marks(), TrayMarks::None);

    fake.files.diskFull = true;
    connectHost();
    fake.excel.mode = fakes::FakeSpreadsheet::Mode::Busy;
    fake.TCPIPLISTEN.receive(link::recordFrame("12.50;OK"));
    const std::string shown = tip();
    EXPECT_NE(shown.find("\nRecords not saved: "), std::string::npos) << shown;
    EXPECT_EQ(marks(), TrayMarks::WaitingAndError);
}

}  // namespace
}  // namespace orvo
