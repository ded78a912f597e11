// The spreadsheet stand-in as a program: started on a private bus and spoken to through
// the DDE client, as the plug-in speaks to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/linux/dbus_dde_client.h"
#include "platform/linux/dde_bus.h"

namespace orvo::standin {
namespace {

namespace dde_bus = platform::linux::dde_bus;
namespace fs = std::filesystem;
using platform::DdeOutcome;
using platform::linux::DbusDdeClient;
using ::testing::HasSubstr;

// Reads the whole file as bytes; a missing file reads as "".
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test runs the ORVO_EXCEL_STANDIN program in a child QProcess and speaks to it through a
// DbusDdeClient.
class StandinTest : public ::testing::Test {
  protected:
    // Starts the stand-in and waits until it serves.
    void start(const QStringList& arguments) {
        // Drive C maps into `drives` under the temporary folder, so C:\Data\Book.xlsx lands at
        // drives/drive_c/Data/Book.xlsx.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVO_DRIVE_ROOT", folder.filePath("drives"));
        standin.setProcessEnvironment(environment);
        standin.start(QStringLiteral(ORVO_EXCEL_STANDIN), arguments);
        // One 10 s deadline covers every read. The loop ends when READY has been seen, or when a
        // read times out or the process ends; the ASSERT then shows stderr.
        const QDeadlineTimer deadline(10000);
        while (!output.contains("READY") &&
               standin.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            output += standin.readAllStandardOutput();
        }
        ASSERT_THAT(output.toStdString(), HasSubstr("READY org.orvo.dde.Excel\n"))
            << standin.readAllStandardError().toStdString();
    }
    // Ends it as the system does, with SIGTERM.
    int stop() {
        // On Unix, QProcess::terminate sends SIGTERM. The output read after the process finishes
        // catches the log lines written while it shut down, and exit code 0 is expected from a
        // clean end.
        standin.terminate();
        EXPECT_TRUE(standin.waitForFinished(10000));
        output += standin.readAllStandardOutput();
        return standin.exitCode();
    }
    fs::path local(const char* path) const { return fs::path(folder.path().toStdString()) / path; }
    // Sends `signal` and waits for the stand-in to tell `told` on standard output.
    void play(int signal, const char* told) {
        // `output` is cleared after a match, so the next play waits for a fresh line rather than
        // matching an older one.
        ASSERT_EQ(::kill(static_cast<pid_t>(standin.processId()), signal), 0);
        const QDeadlineTimer deadline(10000);
        while (!output.contains(told) &&
               standin.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            output += standin.readAllStandardOutput();
        }
        ASSERT_THAT(output.toStdString(), HasSubstr(told));
        output.clear();
    }

    QTemporaryDir folder;
    QProcess standin;
    QByteArray output;
    DbusDdeClient client;
};

// The topic matches despite its case. L6C1 is refused in the default R/C notation, and control
// bytes reach the log only as \xNN or \n escapes. [SAVE()] must be accepted before the files are
// read.
TEST_F(StandinTest, PokesAndCommandsFromTheClientReachTheWorkbook) {
    start({"--open", "C:\\Data\\Book.xlsx", "--macro", "Macro1", "--verbose"});
    // initiateNow sets the conversation that the following pokeNow and executeNow calls use.
    ASSERT_EQ(client.initiateNow("Excel", "c:\\DATA\\[BOOK.xlsx]Sheet1"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("R5C1:R5C3", "00007\t04/03/2026\t09:05:30"), DdeOutcome::Accepted);
    EXPECT_NE(client.pokeNow("L6C1:L6C1", "french notation"), DdeOutcome::Accepted);
    ASSERT_EQ(client.initiateNow("Excel", "System"), DdeOutcome::Accepted);
    EXPECT_EQ(client.executeNow("[RUN(\"Macro1\")]"), DdeOutcome::Accepted);
    EXPECT_NE(client.executeNow("[RUN(\"Macro2\")]"), DdeOutcome::Accepted);
    // A client's control bytes never reach the terminal: \x9D is a C1 control in UTF-8.
    EXPECT_NE(client.executeNow("\x1B]0;title\x07\nforged\x9D\x7F"), DdeOutcome::Accepted);
    ASSERT_EQ(client.executeNow("[SAVE()]"), DdeOutcome::Accepted);

    const fs::path book = local("drives/drive_c/Data/Book.xlsx");
    EXPECT_EQ(fileText(book).substr(0, 2), "PK");
    EXPECT_EQ(fileText(local("drives/drive_c/Data/Book.xlsx.Sheet1.tsv")),
              "5\t00007\t04/03/2026\t09:05:30\n");
    // The program is stopped before its log is checked, so every line is in `output`.
    EXPECT_EQ(stop(), 0);
    EXPECT_THAT(
        output.toStdString(),
        HasSubstr(
            "POKE c:\\DATA\\[BOOK.xlsx]Sheet1 R5C1:R5C3 00007\\t04/03/2026\\t09:05:30 accepted\n"
            "POKE c:\\DATA\\[BOOK.xlsx]Sheet1 L6C1:L6C1 french notation refused\n"
            "RUN Macro1\n"
            "RUN Macro2 (unknown macro, refused)\n"
            "EXECUTE \\x1B]0;title\\x07\\nforged\\x9D\\x7F refused\n"));
}

// Under --language german the R/C letters become Z/S, so Z3S2 is accepted and R4C2 refused. No
// SAVE is sent: the SIGTERM from stop alone must write both the dump at its --dump path and the
// workbook in a folder whose name has a space.
TEST_F(StandinTest, TheWorkbookIsSavedWhenTheProgramIsEnded) {
    const fs::path book = local("Line 1/Book.xlsx");
    const fs::path dump = local("rows.tsv");
    start({"--open", QString::fromStdString(book.string()), "--sheet", "Blatt1", "--language",
           "german", "--dump", QString::fromStdString(dump.string())});
    ASSERT_EQ(client.initiateNow("Excel", "[Book.xlsx]Blatt1"), DdeOutcome::Accepted);
    EXPECT_EQ(client.pokeNow("Z3S2:Z3S2", "12"), DdeOutcome::Accepted);
    EXPECT_NE(client.pokeNow("R4C2:R4C2", "english notation"), DdeOutcome::Accepted);
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(fileText(dump), "3\t\t12\n");
    EXPECT_EQ(fileText(book).substr(0, 2), "PK");
}

// One call on the bus as the plug-in makes it: "" when taken, else the error's name.
QString callStandin(const QString& method, const QList<QVariant>& arguments, int timeoutMs = 5000) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.orvo.dde.Excel", dde_bus::kObjectPath,
                                                       dde_bus::kInterface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorName();
}

bool excelOnTheBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.orvo.dde.Excel");
}

// SIGUSR1 toggles busy, and every call type is then answered kBusy. SIGUSR2 toggles absent, which
// gives up the bus name. SIGSTOP plays a hang. The dump at the end shows rows 2 and 3 were never
// taken.
TEST_F(StandinTest, PlaysBusyAbsentAndHungOnSignalsAndTakesNothingMeanwhile) {
    start({"--open", "C:\\Data\\Book.xlsx"});
    const QString topic = "C:\\Data\\[Book.xlsx]Sheet1";
    auto poke = [&](const char* item, const QByteArray& data, int timeoutMs = 5000) {
        return callStandin("Poke", {topic, QString(item), data}, timeoutMs);
    };
    // A first accepted poke shows the service answers before any signal is played.
    ASSERT_EQ(poke("R1C1:R1C1", "first"), "");

    play(SIGUSR1, "PLAY busy on\n");
    EXPECT_EQ(callStandin("Initiate", {topic}), dde_bus::kBusy);
    EXPECT_EQ(poke("R2C1:R2C1", "while busy"), dde_bus::kBusy);
    EXPECT_EQ(callStandin("Execute", {QString("System"), QByteArray("[RUN(\"M\")]")}),
              dde_bus::kBusy);
    play(SIGUSR1, "PLAY busy off\n");
    EXPECT_EQ(callStandin("Initiate", {topic}), "");

    play(SIGUSR2, "PLAY absent on\n");
    EXPECT_FALSE(excelOnTheBus());
    EXPECT_EQ(poke("R3C1:R3C1", "while absent"), "org.freedesktop.DBus.Error.ServiceUnknown");
    play(SIGUSR2, "PLAY absent off\n");
    EXPECT_TRUE(excelOnTheBus());

    // Hung: a stopped process leaves the call unanswered until the caller gives up.
    ASSERT_EQ(::kill(static_cast<pid_t>(standin.processId()), SIGSTOP), 0);
    EXPECT_EQ(poke("R4C1:R4C1", "late", 300), "org.freedesktop.DBus.Error.NoReply");
    ASSERT_EQ(::kill(static_cast<pid_t>(standin.processId()), SIGCONT), 0);
    EXPECT_EQ(poke("R5C1:R5C1", "fifth"), "");

    EXPECT_EQ(stop(), 0);
    // The stopped program took the late poke when it went on: the caller cannot tell.
    EXPECT_EQ(fileText(local("drives/drive_c/Data/Book.xlsx.Sheet1.tsv")),
              "1\tfirst\n4\tlate\n5\tfifth\n");
}

// Each case runs its own process, which must end with exit code 2 and print its reason on standard
// error.
TEST(StandinOptionsTest, WrongOptionsAreRefusedWithTheirReason) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "no workbook"},
        {{"--open", "B.xlsx", "--language", "klingon"}, "unknown language klingon"},
        {{"--open", "B.xlsx", "--sheet", "a[b]"}, "invalid sheet name"},
        {{"--open", "B.xlsx", "--sheet", "A", "--sheet", "a"}, "sheet a given twice"},
        {{"--open", "B.xlsx", "--open", "C.xlsx", "--dump", "d.tsv"},
         "--dump needs exactly one workbook"},
        {{"--open", "B.xlsx", "--bogus"}, "unknown option --bogus"},
        {{"--open"}, "--open needs a value"},
    };
    for (const auto& [arguments, reason] : cases) {
        QProcess standin;
        standin.start(QStringLiteral(ORVO_EXCEL_STANDIN), arguments);
        ASSERT_TRUE(standin.waitForFinished(10000));
        EXPECT_EQ(standin.exitCode(), 2) << reason;
        EXPECT_THAT(standin.readAllStandardError().toStdString(), HasSubstr(reason));
    }
}

}  // namespace
}  // namespace orvo::standin
