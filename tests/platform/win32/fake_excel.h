#pragma once
// A spreadsheet program that answers DDE as "Excel", for the tests: it serves one workbook
// topic and "System", accepts range items in one notation only ("R1C1:R1C3" for the letters
// R and C) and refuses the others, accepts commands on "System", and reports every
// conversation opened, poke and command. Like Excel it takes one call at a time, in order,
// on its one thread, which answers no other message meanwhile: a poke may take a while,
// and a command runs its macro before it is answered. While a chosen file exists it plays
// busy, as Excel does while its user edits a cell: conversations open, but every poke and
// command is answered "busy" (DDE_FBUSY). Chosen pokes make it hang (stop answering any
// message for a while) or leave (end the conversation while the poke waits for its
// answer); chosen commands run long, are answered busy, or are never answered (their
// conversation blocked, as by a macro waiting on a dialog box). One per process.

#include <windows.h>
// clang-format off
#include <dde.h>
#include <ddeml.h>
// clang-format on

#include <functional>
#include <map>
#include <string>

namespace orvo::test {

class FakeExcel {
  public:
    // What the sheet does with one command on "System".
    struct Macro {
        enum class Answer { Done, Busy, Never };
        DWORD runMs = 0;  // runs this long before its answer
        Answer answer = Answer::Done;
    };
    struct Options {
        std::string workbookTopic;  // "C:\Folder\[Book.xls]Sheet1"
        char rowLetter = 'R';
        char columnLetter = 'C';
        std::string busyWhile = {};  // a file; none when empty
        std::string hangOn = {};     // a poke with this data stops the thread for hangMs
        DWORD hangMs = 0;            // then it is accepted
        std::string leaveOn = {};    // a poke with this data ends its conversation unanswered
        DWORD pokeMs = 0;            // each poke takes this long
        std::map<unsigned, Macro> macros = {};  // by the command's number from 1; others: at once
        DWORD firstConnectMs = 0;               // the first conversation asked for waits this long
    };
    // Each poke and command as one line: "POKE <topic>|<item>|<data>", "REFUSED
    // <topic>|<item>|<data>", "EXECUTE <topic>|<command>" once its macro ended, "BUSY " and
    // the poke or command, "HANG " or "LEFT " and the poke, "BLOCKED " and a command never
    // answered; "RUNNING <number>" when a macro that takes time starts, "WOKE" when the
    // slow first conversation is answered.
    using Report = std::function<void(const std::string&)>;

    FakeExcel(Options options, Report report);
    ~FakeExcel();
    FakeExcel(const FakeExcel&) = delete;
    FakeExcel& operator=(const FakeExcel&) = delete;

    // Registers the service "Excel"; false when DDEML refuses.
    bool start();

  private:
    static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                      HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
    bool servesTopic(HSZ topic) const;
    bool acceptsItem(const std::string& item) const;
    bool busy() const;
    HDDEDATA poke(HCONV conversation, HSZ topic, HSZ item, HDDEDATA data);
    HDDEDATA execute(HSZ topic, HDDEDATA data);
    bool connect(HSZ topic);
    void leave(HCONV conversation) const;
    std::string text(HSZ handle) const;

    Options options_;
    Report report_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ workbook_ = nullptr;
    HSZ system_ = nullptr;
    unsigned commands_ = 0;  // taken on "System", busy or not
    unsigned connects_ = 0;
};

// The item "P<row>Q<column>:P<row>Q<column>" for the letters P and Q, with digits only.
bool isRangeItem(const std::string& item, char rowLetter, char columnLetter);

}  // namespace orvo::test
