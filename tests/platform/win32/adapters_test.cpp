// The Windows adapters under test on the real API: files, the process and its single-copy
// mutex, the icon record as the shell receives it, Winsock on loopback and DDEML.

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "case_names.h"
#include "fake_excel.h"
#include "platform/win32/dde_thread_client.h"
#include "platform/win32/ddeml_client.h"
#include "platform/win32/ddeml_source.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_socket_control.h"
#include "platform/win32/win32_timers.h"
#include "scripted_ddeml.h"

namespace orvo::platform::win32 {
namespace {

// Runs the window thread's events until `done` holds; false when it does not within the
// time given. Looks again at least every 20 ms: `done` may wait for another thread.
bool runUntil(const std::function<bool()>& done, DWORD patienceMs = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= patienceMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(patienceMs - waited, 20),
                                  QS_ALLINPUT);
        runPending();
    }
    return true;
}

// ---- Files -----------------------------------------------------------------------------

class FilesTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() /
                  ("orvo-files-" + std::to_string(GetCurrentProcessId())))
                     .string() +
                 "\\";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void write(const std::string& name, const std::string& content, DWORD attributes = 0) {
        ASSERT_TRUE(files.replaceFile(folder + name, content));
        if (attributes != 0) SetFileAttributesA((folder + name).c_str(), attributes);
    }
    // Every entry of a folder, in name order, hidden ones included.
    static std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Win32Files files;
    std::string folder;
};

TEST_F(FilesTest, ReplaceWritesExactlyTheBytesAndLeavesNoTemporaryFile) {
    const std::string first = "line 1\r\nline 2\r\n";
    write("DDE_Ethernet.cfg", first);
    EXPECT_EQ(files.readFile(folder + "DDE_Ethernet.cfg"), first);
    const std::string second("\xE9t\xE9\0x\r\n", 7);
    write("DDE_Ethernet.cfg", second);
    EXPECT_EQ(files.readFile(folder + "dde_ethernet.CFG"), second) << "names compare without case";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"DDE_Ethernet.cfg"}));
}

TEST_F(FilesTest, ReplaceRefusesAFolderAndAMissingFolder) {
    ASSERT_TRUE(files.createFolder(folder + "Sub"));
    EXPECT_FALSE(files.replaceFile(folder + "Sub", "x"));
    EXPECT_FALSE(files.replaceFile(folder + "Missing\\file.txt", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "Sub"));
}

TEST_F(FilesTest, ReplaceFailsOnAReadOnlyFileAndKeepsIt) {
    write("row.txt", "7\r\n", FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(files.replaceFile(folder + "row.txt", "8\r\n"));
    EXPECT_EQ(files.readFile(folder + "row.txt"), "7\r\n");
    SetFileAttributesA((folder + "row.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"row.txt"}));
}

TEST_F(FilesTest, OverwriteInPlaceLeavesExactlyTheNewBytes) {
    const std::string row = folder + "Book1.POS";
    ASSERT_TRUE(files.overwriteFile(row, "100\r\n"));
    ASSERT_TRUE(files.overwriteFile(row, "99\r\n"));
    EXPECT_EQ(files.readFile(row), "99\r\n");
    ASSERT_TRUE(files.overwriteFile(row, "1000\r\n"));
    EXPECT_EQ(files.readFile(row), "1000\r\n");
    EXPECT_FALSE(files.overwriteFile(folder + "Missing\\row.POS", "1\r\n"));
}

TEST_F(FilesTest, OrdinaryFilesAreNeitherFoldersNorHiddenNorSystem) {
    write("Book1.xls", "x");
    write("hidden.xls", "x", FILE_ATTRIBUTE_HIDDEN);
    write("system.xls", "x", FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(files.createFolder(folder + "Sub"));
    for (const std::string& in : {folder, folder.substr(0, folder.size() - 1)}) {
        EXPECT_EQ(files.holdsOrdinaryFiles(in), true) << in;
        EXPECT_EQ(files.findOrdinaryFile(in, "BOOK1.xls"), "Book1.xls") << in;
    }
    for (const char* notOrdinary : {"hidden.xls", "system.xls", "Sub", "Missing.xls", "*.xls"})
        EXPECT_EQ(files.findOrdinaryFile(folder, notOrdinary), std::nullopt) << notOrdinary;
    EXPECT_EQ(files.holdsOrdinaryFiles(folder + "Sub"), false);
    EXPECT_EQ(files.holdsOrdinaryFiles(folder + "Missing"), std::nullopt);
    SetFileAttributesA((folder + "Book1.xls").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(files.holdsOrdinaryFiles(folder), false) << "hidden and system files only";
}

// A NUL would cut the name: "Book.xlsx" NUL "a.POS" would overwrite the workbook.
TEST_F(FilesTest, PathsThatNameNoFileAreRefused) {
    write("Book.xlsx", "workbook");
    const std::string cut = folder + std::string("Book.xlsx\0a.POS", 15);
    EXPECT_FALSE(files.overwriteFile(cut, "2\r\n"));
    EXPECT_FALSE(files.appendFile(cut, "x"));
    EXPECT_FALSE(files.replaceFile(cut, "x"));
    EXPECT_FALSE(files.fileExists(cut));
    EXPECT_EQ(files.readFile(cut), std::nullopt);
    EXPECT_EQ(files.findOrdinaryFile(folder, std::string("Book.xlsx\0a", 11)), std::nullopt);
    EXPECT_FALSE(files.overwriteFile(folder + "Book|x", "2"));
    EXPECT_EQ(files.readFile(folder + "Book.xlsx"), "workbook");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Book.xlsx"}));
}

TEST_F(FilesTest, FoldersAreNoFiles) {
    ASSERT_TRUE(files.createFolder(folder + "Sub"));
    EXPECT_FALSE(files.createFolder(folder + "Sub")) << "it exists";
    EXPECT_FALSE(files.fileExists(folder + "Sub"));
    EXPECT_FALSE(files.removeFile(folder + "Sub"));
    EXPECT_EQ(files.readFile(folder + "Sub"), std::nullopt);
    write("PASSWORD.TAG", "");
    EXPECT_TRUE(files.fileExists(folder + "password.tag"));
    EXPECT_TRUE(files.removeFile(folder + "PASSWORD.TAG"));
    EXPECT_FALSE(files.fileExists(folder + "PASSWORD.TAG"));
}

// ---- Held files ------------------------------------------------------------------------

// orvo-hold-file, beside this test program: holds `path` from a process of its own.
class HoldingProcess {
  public:
    HoldingProcess(const std::string& path, bool stay) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        const std::string exe =
            (std::filesystem::path(self).parent_path() / ORVO_HOLD_FILE_EXE).string();
        std::string commandLine = "\"" + exe + "\" \"" + path + "\"" + (stay ? " --stay" : "");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &info_) != 0;
        if (started_) CloseHandle(info_.hThread);
    }
    ~HoldingProcess() {
        if (!started_) return;
        end();
        CloseHandle(info_.hProcess);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // Its exit code once it has ended by itself: 0 held, 1 refused; nullopt otherwise.
    std::optional<DWORD> exitCode(DWORD patienceMs = 10000) const {
        DWORD code = 0;
        if (!started_ || WaitForSingleObject(info_.hProcess, patienceMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(info_.hProcess, &code))
            return std::nullopt;
        return code;
    }
    bool running() const {
        return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
    }
    // Ends it as a kill does: no code of its own runs.
    void end() {
        if (!running()) return;
        TerminateProcess(info_.hProcess, 9);
        WaitForSingleObject(info_.hProcess, 10000);
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

std::optional<DWORD> holdFromAnotherProcess(const std::string& path) {
    return HoldingProcess(path, false).exitCode();
}

std::optional<std::string> wholeContent(platform::HeldFile& file) {
    return file.read(0, static_cast<std::size_t>(file.size()) + 16);
}

TEST_F(FilesTest, AFileIsHeldByOneHolderAtATime) {
    const std::string path = folder + "DDE_Journal.txt";
    auto first = files.holdFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(files.holdFile(path), nullptr) << "held by this process";
    EXPECT_EQ(files.holdFile(folder + "dde_journal.TXT"), nullptr) << "names compare without case";
    EXPECT_EQ(holdFromAnotherProcess(path), 1u) << "held for another process too";

    first.reset();
    EXPECT_EQ(holdFromAnotherProcess(path), 0u) << "free once the hold ended";
    auto second = files.holdFile(path);
    ASSERT_NE(second, nullptr) << "and the other process's hold ended with it";
    EXPECT_NE(files.holdFile(folder + "DDE_Journal_2.txt"), nullptr) << "another file";
}

// A copy that is killed must not keep its journal from the next copy.
TEST_F(FilesTest, TheHoldOfAKilledProcessEndsWithIt) {
    const std::string path = folder + "DDE_Journal.txt";
    HoldingProcess other(path, true);
    ASSERT_TRUE(other.running());
    // The other process holds the file once this one cannot (it tries again while this one
    // holds it for a moment).
    ASSERT_TRUE(runUntil([&] { return files.holdFile(path) == nullptr; }));
    ASSERT_TRUE(other.running());
    other.end();
    EXPECT_NE(files.holdFile(path), nullptr);
}

TEST_F(FilesTest, AHeldFileIsCreatedWrittenAndReadBack) {
    const std::string path = folder + "DDE_Journal.txt";
    {
        auto file = files.holdFile(path);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(files.fileExists(path)) << "created";
        EXPECT_EQ(file->size(), 0u);
        EXPECT_EQ(file->read(0, 64), std::string());
        ASSERT_TRUE(file->append("R 1 2 0 a\n"));
        ASSERT_TRUE(file->append(std::string("R 2 \xE9\0\r\n", 8)));
        ASSERT_TRUE(file->sync());
        EXPECT_EQ(file->size(), 18u);
        EXPECT_EQ(wholeContent(*file), std::string("R 1 2 0 a\nR 2 \xE9\0\r\n", 18));
        EXPECT_EQ(file->read(4, 7), std::string("2 0 a\nR")) << "from an offset";
        EXPECT_EQ(file->read(18, 8), std::string()) << "at the end";
        EXPECT_EQ(files.readFile(path), wholeContent(*file)) << "others may read it";
    }
    auto again = files.holdFile(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), 18u) << "the content outlives the hold";
    EXPECT_EQ(again->read(0, 10), std::string("R 1 2 0 a\n"));
}

TEST_F(FilesTest, AppendReplaceAppendKeepsTheContentAndTheHold) {
    const std::string path = folder + "DDE_Journal.txt";
    auto file = files.holdFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->append("R 1 dead\nR 2 live\n"));
    ASSERT_TRUE(file->replace("R 2 live\n"));
    EXPECT_EQ(file->size(), 9u);
    ASSERT_TRUE(file->append("R 3 new\n"));
    EXPECT_EQ(wholeContent(*file), "R 2 live\nR 3 new\n");
    EXPECT_EQ(files.readFile(path), "R 2 live\nR 3 new\n");
    EXPECT_EQ(files.holdFile(path), nullptr) << "still held after the replace";
    EXPECT_EQ(holdFromAnotherProcess(path), 1u);
    ASSERT_TRUE(file->replace(""));
    EXPECT_EQ(file->size(), 0u);
    ASSERT_TRUE(file->append("R 4 x\n"));
    EXPECT_EQ(files.readFile(path), "R 4 x\n");
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"DDE_Journal.txt", "DDE_Journal.txt.lock"}))
        << "no temporary file left";
}

TEST_F(FilesTest, ClearEmptiesAHeldFileInPlace) {
    const std::string path = folder + "DDE_Journal.txt";
    auto file = files.holdFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->append("R 1 a\nR 2 b\n"));
    ASSERT_TRUE(file->clear());
    EXPECT_EQ(file->size(), 0u);
    EXPECT_EQ(file->read(0, 16), std::string());
    EXPECT_EQ(files.readFile(path), "");
    ASSERT_TRUE(file->append("R 3 c\n"));
    EXPECT_EQ(files.readFile(path), "R 3 c\n") << "written from the start again";
    EXPECT_EQ(files.holdFile(path), nullptr);
}

TEST_F(FilesTest, APathThatNamesNoFileIsNotHeld) {
    for (const std::string& path :
         {folder + std::string("DDE_Journal.txt\0x", 17), folder + "Journal|1",
          folder + "Missing\\DDE_Journal.txt", folder.substr(0, folder.size() - 1)}) {
        EXPECT_EQ(files.holdFile(path), nullptr) << path;
    }
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.substr(0, folder.size() - 1) + ".lock"))
        << "nothing beside the folder";
}

// ---- Process ---------------------------------------------------------------------------

struct CommandLineCase {
    const char* commandLine;
    const char* arguments;
};

class ArgumentsTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ArgumentsTest, ArgumentsFollowTheProgramsName) {
    EXPECT_EQ(argumentsOf(GetParam().commandLine), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    testing::Values(CommandLineCase{"orvo-dde-excel.exe", ""},
                    CommandLineCase{"orvo-dde-excel.exe /#Line2#", "/#Line2#"},
                    CommandLineCase{
                        "\"C:\\Program Files\\Orvo\\orvo-dde-excel.exe\"  /# Line 2 # -y",
                        "/# Line 2 # -y"},
                    CommandLineCase{"\"C:\\Orvo dir\\orvo.exe\"/#A#", "/#A#"},
                    CommandLineCase{"orvo.exe \t /##A#", "/##A#"}),
    test::namedBy([](const CommandLineCase& c) { return c.commandLine; }));

TEST(ProcessTest, EveryCopyHoldsTheMutexAndALaterCopySeesAnEarlierOne) {
    const std::string name = "Local\\orvo-test-" + std::to_string(GetCurrentProcessId());
    auto first = std::make_unique<Win32Process>(name);
    EXPECT_FALSE(first->anotherCopyRunning());
    {
        Win32Process second(name);
        EXPECT_TRUE(second.anotherCopyRunning());
    }
    first.reset();
    Win32Process third(name);
    EXPECT_FALSE(third.anotherCopyRunning()) << "the mutex goes with the last copy";
    EXPECT_NE(Win32Process::defaultMutexName().rfind("Local\\orvo-dde-excel-", 0),
              std::string::npos);
}

// ---- Timers ------------------------------------------------------------------------------

// Runs the thread's messages, timer ticks included.
void runMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Whether a timer of this thread fell due within `ms`, the message left in the queue.
bool timerDueWithin(DWORD ms) {
    Sleep(ms);
    MSG message;
    return PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) != 0;
}

// A disabled control's Windows timer is killed, not merely ignored: it never wakes the
// program. Only the 10 ms timer is enabled here, so any WM_TIMER is its own.
TEST(TimersTest, WindowsTimerRunsOnlyWhileTheControlIsEnabled) {
    F_MAIN form;
    for (Timer* timer : form.timers()) timer->setEnabled(timer == &form.TIM_FORCE_IP);
    int ticks = 0;
    form.TIM_FORCE_IP.onTimer.connect([&ticks] { ++ticks; });
    Win32Timers timers(form);
    EXPECT_FALSE(timerDueWithin(50)) << "before start";
    timers.start();
    EXPECT_TRUE(timerDueWithin(50));
    runMessages();
    EXPECT_GT(ticks, 0);

    form.TIM_FORCE_IP.setEnabled(false);
    runMessages();
    ticks = 0;
    EXPECT_FALSE(timerDueWithin(50)) << "disabled";
    runMessages();
    EXPECT_EQ(ticks, 0);

    form.TIM_FORCE_IP.setEnabled(true);
    EXPECT_TRUE(timerDueWithin(50));
    runMessages();
    EXPECT_GT(ticks, 0);
}

// ---- The icon record -------------------------------------------------------------------

// The record as Shell_NotifyIconA receives it, byte by byte: each field of the record of the
// second version at its place in the native record, the handles widened on 64-bit Windows,
// the balloon fields zero.
TEST(TrayRecordTest, NativeRecordCarriesTheRecordByteByByte) {
    TrayRecord record;
    record.hWnd = 0x00010A2C;
    record.hIcon = 0x80020B3E;  // a handle with the high bit set widens with the sign
    record.setTip("Orvo DDE Port over Ethernet_Line2\nHost 10.0.0.5");
    const auto expected = record.bytes();
    const NOTIFYICONDATAA native = nativeTrayRecord(record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&native);

    struct Field {
        std::size_t nativeOffset, recordOffset, width, nativeWidth;
    };
    const Field fields[] = {
        {offsetof(NOTIFYICONDATAA, uID), 8, 4, 4},
        {offsetof(NOTIFYICONDATAA, uFlags), 12, 4, 4},
        {offsetof(NOTIFYICONDATAA, uCallbackMessage), 16, 4, 4},
        {offsetof(NOTIFYICONDATAA, hWnd), 4, 4, sizeof(HWND)},
        {offsetof(NOTIFYICONDATAA, hIcon), 20, 4, sizeof(HICON)},
        {offsetof(NOTIFYICONDATAA, szTip), 24, 128, 128},
        {offsetof(NOTIFYICONDATAA, dwState), 152, 4, 4},
        {offsetof(NOTIFYICONDATAA, dwStateMask), 156, 4, 4},
        {offsetof(NOTIFYICONDATAA, szInfo), 160, 256, 256},
        {offsetof(NOTIFYICONDATAA, uTimeout), 416, 4, 4},
        {offsetof(NOTIFYICONDATAA, szInfoTitle), 420, 64, 64},
        {offsetof(NOTIFYICONDATAA, dwInfoFlags), 484, 4, 4},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(std::memcmp(bytes + field.nativeOffset, expected.data() + field.recordOffset,
                              field.width),
                  0)
            << "record offset " << field.recordOffset;
        for (std::size_t extra = field.width; extra < field.nativeWidth; ++extra) {
            const std::uint8_t sign =
                (expected[field.recordOffset + field.width - 1] & 0x80) ? 0xFF : 0;
            EXPECT_EQ(bytes[field.nativeOffset + extra], sign)
                << "record offset " << field.recordOffset;
        }
    }
    EXPECT_EQ(native.cbSize, NOTIFYICONDATAA_V2_SIZE);
    EXPECT_EQ(offsetof(NOTIFYICONDATAA, dwInfoFlags) + 4, NOTIFYICONDATAA_V2_SIZE);
#ifndef _WIN64
    EXPECT_EQ(std::memcmp(&native, expected.data(), TrayRecord::kSize), 0);
#endif
    EXPECT_EQ(expected[0], 0xE8);  // 488
    EXPECT_EQ(expected[1], 0x01);
    EXPECT_EQ(expected[16], 0x00);
    EXPECT_EQ(expected[17], 0x02);  // 512
    EXPECT_EQ(std::string(native.szTip), "Orvo DDE Port over Ethernet_Line2\nHost 10.0.0.5");
    EXPECT_EQ(native.szTip[127], ' ') << "blanks to the end of the field";
}

// ---- Winsock ---------------------------------------------------------------------------

// A peer on loopback with a blocking socket: the host program's end.
class Peer {
  public:
    // `from`: the local address to connect from; loopback holds every 127.x.y.z.
    explicit Peer(unsigned short port, const char* from = nullptr) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        DWORD timeoutMs = 5000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
    }
    ~Peer() { close(); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    std::string receive(std::size_t count) {
        std::string bytes;
        char chunk[256];
        while (bytes.size() < count) {
            const int got = ::recv(socket_, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    void close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    bool connected_ = false;
};

// A port that was free a moment ago.
unsigned short freePort() {
    SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    return ntohs(address.sin_port);
}

class SocketTest : public testing::Test {
  protected:
    void SetUp() override {
        port = freePort();
        ASSERT_TRUE(listener.setLocalPort(port));
        ASSERT_TRUE(listener.listen());
        // The program's way: the data socket takes each request.
        listener.onConnectionRequest.connect([this](RequestId request) {
            ++requests;
            if (data.state() != kSocketClosed) data.close();
            accepted = data.accept(request);
        });
        data.onDataArrival.connect(
            [this](std::size_t) { received += data.getData().value_or(""); });
        data.onClose.connect([this] { ++closes; });
    }

    Win32SocketControl listener;
    Win32SocketControl data;
    unsigned short port = 0;
    int requests = 0;
    bool accepted = false;
    std::string received;
    int closes = 0;
};

TEST_F(SocketTest, RecordsInCommandsOutAndThePeerLeaving) {
    EXPECT_EQ(listener.state(), 2);
    EXPECT_FALSE(listener.setLocalPort(port + 1)) << "no new port while listening";
    Peer host(port);
    ASSERT_TRUE(host.connected());
    ASSERT_TRUE(runUntil([&] { return requests == 1; }));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(data.state(), 7);

    const std::string record = "0001A2B3{PAQ_PalisadeHost}";
    host.send(record);
    ASSERT_TRUE(runUntil([&] { return received == record; }));

    const std::string command = std::string("\xDD\xFEORVOP\x01\xFE\xDE", 10) + "STOP";
    EXPECT_EQ(data.sendData(command), SendResult::Queued);
    EXPECT_EQ(host.receive(command.size()), command);

    host.send("tail");
    host.close();
    ASSERT_TRUE(runUntil([&] { return closes == 1; }));
    EXPECT_EQ(data.state(), 8);
    received += data.getData().value_or("");
    EXPECT_EQ(received, record + "tail") << "what came before the close is still read";
    EXPECT_EQ(data.sendData("x"), SendResult::NoConnection);
    data.close();
    EXPECT_EQ(data.state(), kSocketClosed);
    EXPECT_EQ(data.getData(), std::nullopt);
}

// A fast host's data is read in bounded slices, one per turn of the window's loop (Winsock
// tells again while bytes are left), so that the window answers between them; no byte is
// lost or reordered.
TEST_F(SocketTest, AFastHostsDataComesInBoundedSlices) {
    constexpr std::size_t kBound = 64 * 1024;
    std::size_t largestRead = 0;
    std::size_t before = 0;
    data.onDataArrival.connect([&](std::size_t) {
        largestRead = std::max(largestRead, received.size() - before);
        before = received.size();
    });
    Peer host(port);
    ASSERT_TRUE(runUntil([&] { return requests == 1; }));
    std::string burst;
    for (int record = 0; burst.size() < 4 * 1024 * 1024; ++record)
        burst += "record " + std::to_string(record) + "\r\n";
    // Sent faster than the window reads: the socket holds far more than a slice.
    std::thread sender([&] { host.send(burst); });
    EXPECT_TRUE(runUntil([&] { return received.size() >= burst.size(); }, 30000));
    sender.join();
    EXPECT_EQ(received, burst);
    EXPECT_LE(largestRead, kBound);
}

TEST_F(SocketTest, ANewerConnectionReplacesTheOlder) {
    Peer first(port);
    ASSERT_TRUE(runUntil([&] { return requests == 1; }));
    Peer second(port);
    ASSERT_TRUE(runUntil([&] { return requests == 2; }));
    EXPECT_TRUE(accepted);
    second.send("new");
    ASSERT_TRUE(runUntil([&] { return received == "new"; }));
    EXPECT_EQ(first.receive(1), "") << "the older connection was closed";
    EXPECT_EQ(closes, 0) << "a close by the program raises no Close";
}

TEST_F(SocketTest, ARequestNobodyTakesIsRefusedAndATakenPortFails) {
    Win32SocketControl other;
    ASSERT_TRUE(other.setLocalPort(port));
    EXPECT_FALSE(other.listen()) << "the port is taken";
    EXPECT_EQ(other.state(), kSocketClosed);
    EXPECT_FALSE(other.accept(12345)) << "only a waiting request can be accepted";

    Win32SocketControl lonely;
    const unsigned short lonelyPort = freePort();
    ASSERT_TRUE(lonely.setLocalPort(lonelyPort));
    ASSERT_TRUE(lonely.listen());
    int lonelyRequests = 0;
    lonely.onConnectionRequest.connect([&](RequestId) { ++lonelyRequests; });
    Peer refused(lonelyPort);
    ASSERT_TRUE(runUntil([&] { return lonelyRequests == 1; }));
    EXPECT_EQ(refused.receive(1), "");
    EXPECT_FALSE(lonely.setLocalPort(70000));
    EXPECT_NE(lonely.localIP(), "");
}

// A peer outside allowed_peers is closed before any request: the host stays.
TEST_F(SocketTest, APeerOutsideTheAllowedOnesIsClosedAtOnce) {
    listener.close();
    ASSERT_TRUE(listener.setListenRules({"127.0.0.1", {"192.0.2.7", "127.0.0.1"}}));
    ASSERT_TRUE(listener.listen());
    std::vector<std::string> refused;
    listener.onPeerRefused.connect([&](const std::string& peer) { refused.push_back(peer); });
    Peer host(port);
    ASSERT_TRUE(runUntil([&] { return requests == 1; }));
    Peer outsider(port, "127.0.0.2");
    ASSERT_TRUE(runUntil([&] { return refused.size() == 1; }));
    EXPECT_EQ(refused[0], "127.0.0.2");
    EXPECT_EQ(outsider.receive(1), "");
    EXPECT_EQ(requests, 1);
    host.send("kept");
    ASSERT_TRUE(runUntil([&] { return received == "kept"; }));

    Win32SocketControl strict;
    EXPECT_FALSE(strict.setListenRules({"localhost", {}}));
    EXPECT_FALSE(strict.setListenRules({"", {"127.0.0.1", std::string("127.0.0.1\0x", 11)}}));
}

// ---- DDE -------------------------------------------------------------------------------

// A DDE server on a thread of its own, as another program would run it: DDEML answers a
// conversation through window messages, which that thread's message loop delivers.
class ServerThread {
  public:
    // `start` makes the server on the thread; it lives until the thread ends.
    explicit ServerThread(std::function<std::shared_ptr<void>()> start) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, start = std::move(start), ready = std::move(ready)]() mutable {
            threadId_ = GetCurrentThreadId();
            const std::shared_ptr<void> server = start();
            ready.set_value(server != nullptr);
            runLoop();
        });
        ok_ = started.get();
    }
    ~ServerThread() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool ok() const { return ok_; }

  private:
    std::thread thread_;
    DWORD threadId_ = 0;
    bool ok_ = false;
};

const std::string kApplication = "orvo-test-" + std::to_string(GetCurrentProcessId());

TEST(DdeTest, SourceTakesCommandsOnItsTopicOnly) {
    std::mutex lock;
    std::vector<std::string> commands;
    ServerThread server([&]() -> std::shared_ptr<void> {
        auto source = std::make_shared<DdemlSource>();
        // Every command is taken except "no host", which went nowhere, and "queue full".
        source->onExecute = [&](const std::string& command) {
            const std::lock_guard guard(lock);
            commands.push_back(command);
            if (command == "queue full") return ExecuteAnswer::Busy;
            return command == "no host" ? ExecuteAnswer::NotProcessed : ExecuteAnswer::Queued;
        };
        return source->serve(kApplication, "VESTRAL") ? source : nullptr;
    });
    ASSERT_TRUE(server.ok());

    DdemlClient client;
    EXPECT_EQ(client.initiateNow(kApplication, "OTHER"), DdeOutcome::Unreachable);
    EXPECT_EQ(client.executeNow("lost"), DdeOutcome::Unreachable) << "no conversation";
    ASSERT_EQ(client.initiateNow(kApplication, "vestral"), DdeOutcome::Accepted)
        << "topics compare without case";
    EXPECT_EQ(client.executeNow("START LINE 2"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("no host"), DdeOutcome::Refused)
        << "a command that went nowhere is not processed";
    EXPECT_EQ(client.executeNow("queue full"), DdeOutcome::Busy) << "one that may go later";
    EXPECT_EQ(client.executeNow("START LINE 3"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("item", "data"), DdeOutcome::Refused) << "the source refuses pokes";
    client.terminate();
    EXPECT_EQ(client.executeNow("after"), DdeOutcome::Unreachable);
    const std::lock_guard guard(lock);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"START LINE 2", "no host", "queue full", "START LINE 3"}));
}

// A named copy serves the shared name and its own, on the one topic.
TEST(DdeTest, SourceServesEveryNameItWasGiven) {
    std::mutex lock;
    std::vector<std::string> commands;
    const std::string own = kApplication + "_Line2";
    ServerThread server([&]() -> std::shared_ptr<void> {
        auto source = std::make_shared<DdemlSource>();
        source->onExecute = [&](const std::string& command) {
            const std::lock_guard guard(lock);
            commands.push_back(command);
            return ExecuteAnswer::Queued;
        };
        const bool served = source->serve(kApplication, "VESTRAL") && source->serve(own, "VESTRAL");
        return served ? source : nullptr;
    });
    ASSERT_TRUE(server.ok());

    DdemlClient client;
    EXPECT_NE(client.initiateNow(kApplication + "_Line3", "VESTRAL"), DdeOutcome::Accepted)
        << "a name not given";
    ASSERT_EQ(client.initiateNow(kApplication, "VESTRAL"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("TO SHARED"), DdeOutcome::Accepted);
    ASSERT_EQ(client.initiateNow(own, "VESTRAL"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("TO LINE 2"), DdeOutcome::Accepted);
    EXPECT_NE(client.initiateNow(own, "OTHER"), DdeOutcome::Accepted);
    const std::lock_guard guard(lock);
    EXPECT_EQ(commands, (std::vector<std::string>{"TO SHARED", "TO LINE 2"}));
}

// Excel accepts the item of its own notation and refuses the others. Wine's DDEML answers
// a refused poke with a data handle; only the result word tells the refusal.
TEST(DdeTest, ClientTellsAcceptedFromRefusedPokes) {
    std::mutex lock;
    std::vector<std::string> reports;
    const std::string topic = "C:\\Orvo\\[Book1.xls]Sheet1";
    ServerThread server([&]() -> std::shared_ptr<void> {
        auto excel = std::make_shared<test::FakeExcel>(test::FakeExcel::Options{topic},
                                                       [&](const std::string& line) {
                                                           const std::lock_guard guard(lock);
                                                           reports.push_back(line);
                                                       });
        return excel->start() ? excel : nullptr;
    });
    ASSERT_TRUE(server.ok());

    DdemlClient client;
    EXPECT_EQ(client.initiateNow("Excel", "C:\\Orvo\\[Other.xls]Sheet1"), DdeOutcome::Unreachable);
    ASSERT_EQ(client.initiateNow("Excel", topic), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R5C1:R5C3", "A1\t04/03/2026\t09:05:30"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("L5C1:L5C3", "A1\t04/03/2026\t09:05:30"), DdeOutcome::Refused);
    ASSERT_EQ(client.initiateNow("Excel", "System"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("[RUN(\"Macro1\")]"), DdeOutcome::Accepted);
    const std::lock_guard guard(lock);
    EXPECT_EQ(reports,
              (std::vector<std::string>{"CONNECT " + topic,
                                        "POKE " + topic + "|R5C1:R5C3|A1\t04/03/2026\t09:05:30",
                                        "REFUSED " + topic + "|L5C1:L5C3|A1\t04/03/2026\t09:05:30",
                                        "CONNECT System", "EXECUTE System|[RUN(\"Macro1\")]"}));
}

// ---- The DDE thread ---------------------------------------------------------------------

std::string transactionsName(DdeThreadClient::Transactions transactions) {
    return transactions == DdeThreadClient::Transactions::Synchronous ? "Synchronous"
                                                                      : "Asynchronous";
}

constexpr const char* kWorkbookTopic = "C:\\Orvo\\[Book1.xls]Sheet1";

// A fake Excel on a thread of its own, the DDE thread client on the test's thread, which
// plays the window thread: it runs its messages while it waits, as the window's loop does.
class DdeThreadTest : public testing::Test {
  protected:
    static constexpr const char* kTopic = kWorkbookTopic;

    bool startExcel(test::FakeExcel::Options options) {
        options.workbookTopic = kTopic;
        server_ = std::make_unique<ServerThread>([this, options]() -> std::shared_ptr<void> {
            auto excel =
                std::make_shared<test::FakeExcel>(options, [this](const std::string& line) {
                    // The pokes and commands: the conversations opened are not what these count.
                    if (line.rfind("CONNECT ", 0) == 0) return;
                    const std::lock_guard guard(lock_);
                    if (line.rfind("RUNNING ", 0) == 0) {
                        ++macrosStarted_;
                        return;
                    }
                    reports_.push_back(line);
                });
            return excel->start() ? excel : nullptr;
        });
        return server_->ok();
    }
    std::vector<std::string> reports() {
        const std::lock_guard guard(lock_);
        return reports_;
    }
    // Macros that take time and have started to run.
    unsigned macrosStarted() {
        const std::lock_guard guard(lock_);
        return macrosStarted_;
    }
    bool reported(const std::string& line) {
        const auto lines = reports();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // A completion that writes down its outcome and the thread it ran on.
    DdeClient::Completion record() {
        return [this](DdeOutcome outcome) {
            outcomes.push_back(outcome);
            threads.push_back(GetCurrentThreadId());
        };
    }
    bool allCompleted(std::size_t count, DWORD patienceMs = 10000) {
        return runUntil([&] { return outcomes.size() >= count; }, patienceMs);
    }

    std::vector<DdeOutcome> outcomes;
    std::vector<DWORD> threads;

  private:
    std::mutex lock_;
    std::vector<std::string> reports_;
    unsigned macrosStarted_ = 0;
    std::unique_ptr<ServerThread> server_;
};

std::string busyFile() {
    return (std::filesystem::temp_directory_path() /
            ("orvo-busy-" + std::to_string(GetCurrentProcessId())))
        .string();
}

// Each outcome as the server gave it, in the order of the calls, on the calling thread,
// and none of them inside the call.
TEST_F(DdeThreadTest, OutcomesComeBackInCallOrderOnTheCallingThread) {
    const std::string busy = busyFile();
    ASSERT_TRUE(startExcel({{}, 'R', 'C', busy}));
    DdeThreadClient client;
    using enum DdeOutcome;
    struct Step {
        const char* what;
        std::function<void()> call;
        DdeOutcome expected;
    };
    const std::vector<Step> steps = {
        {"no server of that name", [&] { client.initiate("OrvoAbsent", "System", record()); },
         Unreachable},
        {"a call after a failed opening", [&] { client.poke("R1C1:R1C1", "x", record()); },
         Unreachable},
        {"a topic Excel does not serve",
         [&] { client.initiate("Excel", "C:\\Orvo\\[Other.xls]Sheet1", record()); }, Unreachable},
        {"the workbook", [&] { client.initiate("excel", kTopic, record()); }, Accepted},
        {"a cell in Excel's notation", [&] { client.poke("R1C1:R1C2", "A\tB", record()); },
         Accepted},
        {"another notation", [&] { client.poke("L1C1:L1C2", "A\tB", record()); }, Refused},
        {"a second cell", [&] { client.poke("R2C1:R2C1", "C", record()); }, Accepted},
        {"System", [&] { client.initiate("Excel", "System", record()); }, Accepted},
        {"a macro", [&] { client.execute("[RUN(\"Macro1\")]", record()); }, Accepted},
        {"the workbook again", [&] { client.initiate("Excel", kTopic, record()); }, Accepted},
        {"after the end",
         [&] {
             client.terminate();
             client.poke("R3C1:R3C1", "D", record());
         },
         Unreachable},
    };
    for (const Step& step : steps) step.call();
    EXPECT_TRUE(outcomes.empty()) << "no call waited for its answer";
    EXPECT_EQ(client.callsOut(), steps.size());
    ASSERT_TRUE(allCompleted(steps.size()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(outcomes[i], steps[i].expected) << steps[i].what;
        EXPECT_EQ(threads[i], GetCurrentThreadId()) << steps[i].what;
    }

    // Busy while the file exists: the poke and the command wait, they are not refused.
    std::ofstream(busy).put('x');
    client.initiate("Excel", kTopic, record());
    client.poke("R4C1:R4C1", "E", record());
    client.initiate("Excel", "System", record());
    client.execute("[RUN(\"Macro1\")]", record());
    ASSERT_TRUE(allCompleted(steps.size() + 4));
    std::filesystem::remove(busy);
    EXPECT_EQ(std::vector(outcomes.end() - 4, outcomes.end()),
              (std::vector{Accepted, Busy, Accepted, Busy}));
    const std::string topic = kTopic;
    EXPECT_EQ(reports(),
              (std::vector<std::string>{
                  "POKE " + topic + "|R1C1:R1C2|A\tB", "REFUSED " + topic + "|L1C1:L1C2|A\tB",
                  "POKE " + topic + "|R2C1:R2C1|C", "EXECUTE System|[RUN(\"Macro1\")]",
                  "BUSY " + topic + "|R4C1:R4C1|E", "BUSY System|[RUN(\"Macro1\")]"}));
}

// Excel hangs: the first call waits its time limit and the calls behind it on that
// conversation complete unanswered with it, without a limit of their own. The link opens
// again once Excel answers. Both kinds of transactions: the time limit is the DDE thread's
// own for asynchronous ones, DDEML's for synchronous ones.
class DdeTimeLimitTest : public DdeThreadTest,
                         public testing::WithParamInterface<DdeThreadClient::Transactions> {};

TEST_P(DdeTimeLimitTest, AHungServerCostsItsTimeLimitOnce) {
    constexpr DWORD kHangMs = 6000;
    constexpr auto kLimit = std::chrono::milliseconds(1000);
    ASSERT_TRUE(startExcel({{}, 'R', 'C', {}, "HANG", kHangMs}));
    DdeThreadClient client(GetParam());
    client.setTimeLimits({kLimit, kLimit});
    client.initiate("Excel", kTopic, record());
    ASSERT_TRUE(allCompleted(1));
    ASSERT_EQ(outcomes[0], DdeOutcome::Accepted);

    const DWORD start = GetTickCount();
    client.poke("R1C1:R1C1", "HANG", record());
    for (const char* cell : {"R2C1:R2C1", "R3C1:R3C1", "R4C1:R4C1"})
        client.poke(cell, "x", record());
    ASSERT_TRUE(allCompleted(5));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(std::vector(outcomes.begin() + 1, outcomes.end()),
              std::vector<DdeOutcome>(4, DdeOutcome::NoAnswer));
    // Four limits would be 4 s; Excel wakes after 6 s.
    EXPECT_LT(elapsed, 3000u) << "the four calls waited one limit together";

    ASSERT_TRUE(runUntil([&] { return reports().size() >= 2; }, 15000)) << "Excel wakes";
    client.initiate("Excel", kTopic, record());
    client.poke("R5C1:R5C1", "after", record());
    ASSERT_TRUE(allCompleted(7, 15000));
    EXPECT_EQ(outcomes[5], DdeOutcome::Accepted);
    EXPECT_EQ(outcomes[6], DdeOutcome::Accepted);
}

// Excel closes the conversation while a poke waits for its answer: that poke and the
// calls behind it wait for a new conversation; none of them counts as refused.
TEST_F(DdeThreadTest, AConversationEndedUnderACallLeavesItToBeMadeAgain) {
    ASSERT_TRUE(startExcel({{}, 'R', 'C', {}, {}, 0, "LEAVE"}));
    DdeThreadClient client;
    client.initiate("Excel", kTopic, record());
    client.poke("R1C1:R1C1", "A", record());
    client.poke("R2C1:R2C1", "LEAVE", record());
    client.poke("R3C1:R3C1", "B", record());
    ASSERT_TRUE(allCompleted(4));
    using enum DdeOutcome;
    EXPECT_EQ(outcomes[0], Accepted);
    EXPECT_EQ(outcomes[1], Accepted);
    EXPECT_TRUE(worthRetrying(outcomes[2])) << describe(outcomes[2]);
    EXPECT_TRUE(worthRetrying(outcomes[3])) << describe(outcomes[3]);

    client.initiate("Excel", kTopic, record());
    client.poke("R2C1:R2C1", "again", record());
    ASSERT_TRUE(allCompleted(6));
    EXPECT_EQ(outcomes[4], Accepted);
    EXPECT_EQ(outcomes[5], Accepted);
    const std::string topic = kTopic;
    EXPECT_EQ(reports(), (std::vector<std::string>{"POKE " + topic + "|R1C1:R1C1|A",
                                                   "LEFT " + topic + "|R2C1:R2C1|LEAVE",
                                                   "POKE " + topic + "|R2C1:R2C1|again"}));
}

INSTANTIATE_TEST_SUITE_P(Transactions, DdeTimeLimitTest,
                         testing::Values(DdeThreadClient::Transactions::Synchronous,
                                         DdeThreadClient::Transactions::Asynchronous),
                         [](const testing::TestParamInfo<DdeThreadClient::Transactions>& param) {
                             return transactionsName(param.param);
                         });

// ---- A slow sheet ------------------------------------------------------------------------

// One call of a case and the outcome it must get.
struct SheetCall {
    std::string what;
    std::function<void(DdeClient&, DdeClient::Completion)> make;
    DdeOutcome expected;
};

constexpr const char* kMacro = "[RUN(\"Macro1\")]";

SheetCall openBook(DdeOutcome expected) {
    return {"open the workbook",
            [](DdeClient& client, DdeClient::Completion done) {
                client.initiate("Excel", kWorkbookTopic, std::move(done));
            },
            expected};
}
SheetCall openSystem(DdeOutcome expected) {
    return {"open System",
            [](DdeClient& client, DdeClient::Completion done) {
                client.initiate("Excel", "System", std::move(done));
            },
            expected};
}
std::string cell(int row) {
    return "R" + std::to_string(row) + "C1:R" + std::to_string(row) + "C1";
}
SheetCall pokeRow(int row, DdeOutcome expected) {
    return {"poke row " + std::to_string(row),
            [row](DdeClient& client, DdeClient::Completion done) {
                client.poke(cell(row), "V" + std::to_string(row), std::move(done));
            },
            expected};
}
SheetCall runMacro(DdeOutcome expected) {
    return {"run the macro",
            [](DdeClient& client, DdeClient::Completion done) {
                client.execute(kMacro, std::move(done));
            },
            expected};
}
std::vector<SheetCall> pokeRows(int first, int last, DdeOutcome expected) {
    std::vector<SheetCall> calls;
    for (int row = first; row <= last; ++row) calls.push_back(pokeRow(row, expected));
    return calls;
}
std::vector<SheetCall> operator+(std::vector<SheetCall> calls, const std::vector<SheetCall>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// The sheet's lines for what it took.
std::string written(int row) {
    return std::string("POKE ") + kWorkbookTopic + "|" + cell(row) + "|V" + std::to_string(row);
}
std::vector<std::string> writtenRows(int first, int last) {
    std::vector<std::string> lines;
    for (int row = first; row <= last; ++row) lines.push_back(written(row));
    return lines;
}
const std::string kMacroRan = std::string("EXECUTE System|") + kMacro;
const std::string kMacroBusy = std::string("BUSY System|") + kMacro;
const std::string kMacroBlocked = std::string("BLOCKED System|") + kMacro;
std::vector<std::string> operator+(std::vector<std::string> lines,
                                   const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

struct SlowSheetCase {
    const char* name;
    test::FakeExcel::Options sheet;
    DdeTimeLimits limits;
    std::vector<SheetCall> first;  // made at once
    // Made once the first ones completed, as the delivery sends a record after its macro.
    std::vector<SheetCall> then;
    std::vector<std::string> written;  // what the sheet took, in order
};

void PrintTo(const SlowSheetCase& sheetCase, std::ostream* out) {
    *out << sheetCase.name;
}

using Macro = test::FakeExcel::Macro;
using enum DdeOutcome;

test::FakeExcel::Options slowPokes(DWORD pokeMs) {
    test::FakeExcel::Options sheet;
    sheet.pokeMs = pokeMs;
    return sheet;
}
test::FakeExcel::Options firstMacro(Macro macro) {
    test::FakeExcel::Options sheet;
    sheet.macros[1] = macro;
    return sheet;
}
constexpr DdeTimeLimits kShortMacroLimit{std::chrono::milliseconds(3000),
                                         std::chrono::milliseconds(1000)};

const SlowSheetCase kSlowSheetCases[] = {
    // 64 pokes of 60 ms: the last is answered 3.8 s after it went out, every answer on time.
    {"slow pokes, many out",
     slowPokes(60),
     {},
     std::vector<SheetCall>{openBook(Accepted)} + pokeRows(1, 64, Accepted),
     {},
     writtenRows(1, 64)},
    {"a slow macro",
     firstMacro({4500, Macro::Answer::Done}),
     {},
     {openBook(Accepted), pokeRow(1, Accepted), openSystem(Accepted), runMacro(Accepted)},
     {openBook(Accepted), pokeRow(2, Accepted)},
     {written(1), kMacroRan, written(2)}},
    // Unanswered within its limit, and not sent again: it runs once, and the calls behind
    // it fail at once while it runs; the next macro, never handed over, is not reachable
    // (so that it goes later, where one unanswered may have run).
    {"a macro slower than its limit",
     firstMacro({2500, Macro::Answer::Done}),
     kShortMacroLimit,
     {openBook(Accepted), pokeRow(1, Accepted), openSystem(Accepted), runMacro(NoAnswer)},
     {openBook(NoAnswer), pokeRow(2, NoAnswer), openSystem(NoAnswer), runMacro(Unreachable)},
     {written(1), kMacroRan}},
    // Its window still answers: the next record goes to a new conversation.
    {"a macro never answered",
     firstMacro({0, Macro::Answer::Never}),
     kShortMacroLimit,
     {openBook(Accepted), pokeRow(1, Accepted), openSystem(Accepted), runMacro(NoAnswer)},
     {openBook(Accepted), pokeRow(2, Accepted)},
     {written(1), kMacroBlocked, written(2)}},
    {"a macro answered busy",
     firstMacro({0, Macro::Answer::Busy}),
     {},
     {openBook(Accepted), pokeRow(1, Accepted), openSystem(Accepted), runMacro(Busy)},
     {openSystem(Accepted), runMacro(Accepted)},
     {written(1), kMacroBusy, kMacroRan}},
};

class SlowSheetTest
    : public DdeThreadTest,
      public testing::WithParamInterface<std::tuple<SlowSheetCase, DdeThreadClient::Transactions>> {
  protected:
    // Makes the calls and waits for their completions.
    void make(DdeClient& client, const std::vector<SheetCall>& calls) {
        const std::size_t before = outcomes.size();
        for (const SheetCall& call : calls) call.make(client, record());
        ASSERT_TRUE(allCompleted(before + calls.size(), 30000));
    }
};

// The sheet takes every call once, in order; none is judged unanswered while the sheet
// works through the calls before it, and one that is unanswered is never sent again.
TEST_P(SlowSheetTest, EveryCallOnceInOrderEachJudgedByItsOwnLimit) {
    const auto& [sheetCase, transactions] = GetParam();
    // Wine's DDEML loses the completions of asynchronous transactions behind the first one
    // in flight, and the busy flag of an asynchronous execute: the scripted DDEML plays the
    // asynchronous path under Wine.
    if (transactions == DdeThreadClient::Transactions::Asynchronous &&
        DdeThreadClient::defaultTransactions() == DdeThreadClient::Transactions::Synchronous)
        GTEST_SKIP() << "Wine's DDEML does not carry asynchronous transactions faithfully";
    ASSERT_TRUE(startExcel(sheetCase.sheet));
    DdeThreadClient client(transactions);
    client.setTimeLimits(sheetCase.limits);
    make(client, sheetCase.first);
    make(client, sheetCase.then);
    const std::vector<SheetCall> calls = sheetCase.first + sheetCase.then;
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(std::string(describe(outcomes[i])), describe(calls[i].expected))
            << i << ": " << calls[i].what;

    // A last record once the sheet answers again: whatever was sent before it was taken
    // before it.
    constexpr int kLast = 999;
    bool taken = false;
    for (int attempt = 0; attempt < 100 && !taken; ++attempt) {
        make(client, {openBook(Accepted), pokeRow(kLast, Accepted)});
        taken = outcomes.back() == Accepted;
        if (!taken) Sleep(100);
    }
    ASSERT_TRUE(taken) << describe(outcomes.back());
    EXPECT_EQ(reports(), sheetCase.written + std::vector<std::string>{written(kLast)});
}

std::string slowSheetCaseName(const testing::TestParamInfo<SlowSheetTest::ParamType>& info) {
    return test::caseName(info.index, std::string(std::get<0>(info.param).name) + " " +
                                          transactionsName(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowSheetTest,
    testing::Combine(testing::ValuesIn(kSlowSheetCases),
                     testing::Values(DdeThreadClient::Transactions::Synchronous,
                                     DdeThreadClient::Transactions::Asynchronous)),
    slowSheetCaseName);

// A macro runs while the client ends: the end does not wait for the sheet's answer.
TEST_P(DdeTimeLimitTest, TheEndDoesNotWaitForAMacro) {
    ASSERT_TRUE(startExcel(firstMacro({2500, Macro::Answer::Done})));
    auto client = std::make_unique<DdeThreadClient>(GetParam());
    client->initiate("Excel", "System", record());
    client->execute(kMacro, record());
    ASSERT_TRUE(runUntil([&] { return macrosStarted() == 1; }));
    client.reset();
    EXPECT_FALSE(reported(kMacroRan)) << "the client ended before the macro";
    EXPECT_TRUE(runUntil([&] { return reported(kMacroRan); })) << "the macro ran to its end";
}

// The sheet takes its time to answer a conversation asked for: DdeConnect has no limit of its
// own, so the opening is given up at its limit, and so are the calls behind it. Once the
// sheet answers, conversations open again.
TEST_P(DdeTimeLimitTest, AnOpeningThatWaitsCostsItsLimitOnly) {
    test::FakeExcel::Options sheet;
    sheet.firstConnectMs = 4000;
    ASSERT_TRUE(startExcel(sheet));
    DdeThreadClient client(GetParam());
    client.setTimeLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    client.initiate("Excel", kTopic, record());
    client.poke(cell(1), "V1", record());
    ASSERT_TRUE(allCompleted(2));
    EXPECT_FALSE(reported("WOKE")) << "both completed while the sheet held the opening";
    EXPECT_EQ(outcomes, (std::vector{DdeOutcome::NoAnswer, DdeOutcome::NoAnswer}));

    ASSERT_TRUE(runUntil([&] { return reported("WOKE"); }));
    bool taken = false;
    for (int attempt = 0; attempt < 50 && !taken; ++attempt) {
        client.initiate("Excel", kTopic, record());
        client.poke(cell(2), "V2", record());
        ASSERT_TRUE(allCompleted(outcomes.size() + 2));
        taken = outcomes.back() == DdeOutcome::Accepted;
        if (!taken) Sleep(100);
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(reports(), (std::vector<std::string>{"WOKE", written(2)}));
}

// ---- The asynchronous path on a scripted DDEML ------------------------------------------

using Answer = test::ScriptedDdeml::Answer;

class ScriptedDdemlTest : public testing::Test {
  protected:
    // A completion that writes down its outcome and the number of its call.
    DdeClient::Completion record() {
        return [this, number = made_++](DdeOutcome outcome) {
            outcomes.push_back(outcome);
            order.push_back(number);
        };
    }
    bool allCompleted(std::size_t count) {
        return runUntil([&] { return outcomes.size() >= count; }, 30000);
    }
    static std::vector<std::size_t> upTo(std::size_t count) {
        std::vector<std::size_t> numbers(count);
        for (std::size_t i = 0; i < count; ++i) numbers[i] = i;
        return numbers;
    }
    static void expectNothingLeft(const test::ScriptedDdeml& ddeml) {
        EXPECT_EQ(ddeml.instances(), 0);
        EXPECT_EQ(ddeml.conversations(), 0);
        EXPECT_EQ(ddeml.strings(), 0);
    }

    std::vector<DdeOutcome> outcomes;
    std::vector<std::size_t> order;

  private:
    std::size_t made_ = 0;
};

struct InFlightCase {
    const char* name;
    DWORD pokeMs;
};

class InFlightTest : public ScriptedDdemlTest, public testing::WithParamInterface<InFlightCase> {};

// 64 pokes out at once: the server takes them in order, one at a time; the last waits for the
// 63 before it, and is on time as long as the server keeps answering.
TEST_P(InFlightTest, ManyOutAnsweredInOrderNoneJudgedHung) {
    constexpr int kPokes = 64;
    test::ScriptedDdeml ddeml([&](unsigned) {
        return Answer{Answer::Kind::Accepted, GetParam().pokeMs};
    });
    {
        DdeThreadClient client(DdeThreadClient::Transactions::Asynchronous, ddeml);
        client.initiate("Excel", kWorkbookTopic, record());
        for (int row = 1; row <= kPokes; ++row)
            client.poke(cell(row), "V" + std::to_string(row), record());
        ASSERT_TRUE(allCompleted(kPokes + 1));
        EXPECT_EQ(outcomes, std::vector(kPokes + 1, DdeOutcome::Accepted));
        EXPECT_EQ(order, upTo(kPokes + 1)) << "completions in call order";
        const auto taken = ddeml.taken();
        ASSERT_EQ(taken.size(), static_cast<std::size_t>(kPokes));
        for (int row = 1; row <= kPokes; ++row) {
            EXPECT_EQ(taken[row - 1].data, "V" + std::to_string(row));
            EXPECT_EQ(taken[row - 1].format, static_cast<UINT>(CF_TEXT));
        }
    }
    expectNothingLeft(ddeml);
}

INSTANTIATE_TEST_SUITE_P(Pokes, InFlightTest,
                         testing::Values(InFlightCase{"answered at once", 0},
                                         InFlightCase{"60 ms a poke", 60}),
                         test::namedBy([](const InFlightCase& c) { return c.name; }));

// The workbook's conversation ends with pokes out: they fail as unreachable, not refused (the
// partner was ending it), the conversation with System goes on, the next opening makes a new
// one, and the ended one is let go.
TEST_F(ScriptedDdemlTest, AConversationEndedWithTransactionsOutEndsAlone) {
    test::ScriptedDdeml ddeml([](unsigned number) {
        return number == 3 ? Answer{Answer::Kind::Ended, 0} : Answer{Answer::Kind::Accepted, 5};
    });
    using enum DdeOutcome;
    {
        DdeThreadClient client(DdeThreadClient::Transactions::Asynchronous, ddeml);
        client.initiate("Excel", kWorkbookTopic, record());
        for (int row = 1; row <= 4; ++row)
            client.poke(cell(row), "V" + std::to_string(row), record());
        client.initiate("Excel", "System", record());
        client.execute(kMacro, record());
        ASSERT_TRUE(allCompleted(7));
        EXPECT_EQ(outcomes, (std::vector{Accepted, Accepted, Accepted, Unreachable, Unreachable,
                                         Accepted, Accepted}));

        client.execute(kMacro, record());
        client.initiate("Excel", kWorkbookTopic, record());
        client.poke(cell(3), "V3", record());
        ASSERT_TRUE(allCompleted(10));
        EXPECT_EQ(std::vector(outcomes.begin() + 7, outcomes.end()),
                  (std::vector{Accepted, Accepted, Accepted}));
        EXPECT_EQ(order, upTo(10));
        EXPECT_TRUE(runUntil([&] { return ddeml.conversations() == 2; }))
            << "System's and the new one's; the ended one let go";
        EXPECT_EQ(ddeml.instances(), 2);

        // Each conversation is served in its own order.
        std::vector<std::pair<std::string, UINT>> taken;
        for (const auto& call : ddeml.taken()) taken.emplace_back(call.data, call.format);
        std::sort(taken.begin(), taken.end());
        const std::vector<std::pair<std::string, UINT>> expected = {
            {"V1", CF_TEXT}, {"V2", CF_TEXT}, {"V3", CF_TEXT}, {kMacro, 0}, {kMacro, 0}};
        EXPECT_EQ(taken, expected) << "an execute carries no format";
    }
    expectNothingLeft(ddeml);
}

// A call on a conversation already ended fails at once: the conversation and its instance are
// let go then, not at the client's end.
TEST_F(ScriptedDdemlTest, AConversationFoundEndedIsLetGo) {
    test::ScriptedDdeml ddeml([](unsigned number) {
        return number == 1 ? Answer{Answer::Kind::Ended, 0} : Answer{Answer::Kind::Accepted, 0};
    });
    DdeThreadClient client(DdeThreadClient::Transactions::Asynchronous, ddeml);
    client.initiate("Excel", kWorkbookTopic, record());
    client.poke(cell(1), "V1", record());
    ASSERT_TRUE(allCompleted(2));
    client.poke(cell(2), "V2", record());
    ASSERT_TRUE(allCompleted(3));
    EXPECT_EQ(outcomes, (std::vector{DdeOutcome::Accepted, DdeOutcome::Unreachable,
                                     DdeOutcome::Unreachable}));
    EXPECT_TRUE(runUntil([&] { return ddeml.instances() == 0; }));
    EXPECT_EQ(ddeml.conversations(), 0);
    EXPECT_EQ(ddeml.strings(), 0);
}

TEST(FakeExcelTest, RangeItemsOfOneNotation) {
    EXPECT_TRUE(test::isRangeItem("R12C3:R12C5", 'R', 'C'));
    EXPECT_FALSE(test::isRangeItem("R12C3:R12C", 'R', 'C'));
    EXPECT_FALSE(test::isRangeItem("Z12S3:Z12S5", 'R', 'C'));
    EXPECT_FALSE(test::isRangeItem("R12C3", 'R', 'C'));
    EXPECT_TRUE(test::isRangeItem("Z1S1:Z1S1", 'Z', 'S'));
}

}  // namespace
}  // namespace orvo::platform::win32
