#pragma once
// A fake platform for the behaviour tests: every service records its calls in one shared
// log, failures can be injected, and time is advanced by hand.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/f_main.h"
#include "platform/platform.h"
#include "platform/send_queue.h"

namespace orvo::fakes {

// Calls in the order they were made, as "service.operation argument".
using CallLog = std::vector<std::string>;

class FakeSocket : public platform::SocketControl {
  public:
    FakeSocket(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}

    bool setLocalPort(std::int64_t port) override;
    std::string localIP() const override;
    bool setListenRules(const platform::ListenRules& rules) override;
    bool listen() override;
    bool close() override;
    int state() const override { return state_; }
    bool accept(platform::RequestId request) override;
    std::optional<std::string> getData() override;
    platform::SendResult sendData(std::string_view bytes) override;
    std::string remoteHostIP() const override { return connected ? peer : std::string(); }
    std::string listenError() const override { return failListen ? listenFailure : std::string(); }

    // Test side: bytes arrive from the peer (queued, then DataArrival is raised).
    void receive(const std::string& bytes, bool raiseEvent = true);
    // Test side: the peer reads everything waiting for it.
    void peerReads();

    std::int64_t port = 0;
    std::string ip = "192.168.1.20";
    bool refusePort = false;            // setLocalPort fails
    bool refuseRules = false;           // setListenRules fails (an address that is none)
    platform::ListenRules listenRules;  // the rules last taken
    bool failListen = false;            // Listen fails (port taken)
    std::string listenFailure = "The bound address is already in use";
    std::string peer = "192.168.1.50";  // the address of an accepted connection
    bool failAccept = false;            // Accept fails
    bool connected = false;             // a connection is carried
    std::string pending;                // received and not yet read
    std::vector<std::string> sent;      // sends accepted, in order
    // Sends wait here, bounded as a real control's, until the peer reads them: at once
    // unless `peerStopsReading` is set.
    platform::SendQueue waiting;
    bool peerStopsReading = false;
    std::string peerRead;  // every byte the peer has read
    std::vector<platform::RequestId> accepted;

  private:
    std::string name_;
    CallLog& log_;
    int state_ = platform::kSocketClosed;
};

// A spreadsheet program answering DDE as "Excel": it serves chosen workbook topics and
// "System", accepts range items of one notation only, and records every poke and command.
// Each call's outcome is decided when it is made; its completion runs at once, or, while
// `holdCompletions` is set, waits until the test releases it (the answer in transit).
class FakeSpreadsheet : public platform::DdeClient {
  public:
    explicit FakeSpreadsheet(CallLog& log) : log_(log) {}

    void setTimeLimits(platform::DdeTimeLimits limits) override { timeLimits = limits; }
    void initiate(std::string_view application, std::string_view topic, Completion done) override;
    void terminate() override;
    void poke(std::string_view item, std::string_view data, Completion done) override;
    void execute(std::string_view command, Completion done) override;

    // How the program answers while it runs.
    enum class Mode { Answering, Busy, Hung };

    struct Poke {
        std::string topic, item, data;
        bool accepted;
    };
    struct Command {
        std::string topic, command;
        bool accepted;
    };

    // Runs the held completions, oldest first: `count` of them, or all.
    void releaseCompletions(std::size_t count = SIZE_MAX);
    std::size_t heldCompletions() const { return held_.size(); }
    // Calls made so far: initiate, poke and execute.
    std::size_t callCount() const { return calls_; }

    bool running = true;          // false: nobody owns the name (unreachable)
    Mode mode = Mode::Answering;  // Busy and Hung answer every call so, taking nothing
    bool holdCompletions = false;
    // A macro that runs past the client's limit: it is taken, but its answer is not seen.
    bool macrosOutlastTheirLimit = false;
    platform::DdeTimeLimits timeLimits;  // as the program set them
    std::set<std::string> topics;        // workbook topics served, "[Book.xls]Sheet1" style
    char rowLetter = 'R';                // the notation of the installation's language
    char columnLetter = 'C';
    std::set<std::string> macros;  // macro names that [RUN("name")] knows
    std::vector<Poke> pokes;       // pokes that reached a conversation
    std::vector<Command> commands;
    // What the program took, in order: "item data" for a poke, the command for an execute.
    std::vector<std::string> taken;
    std::optional<std::string> conversation;  // topic of the open conversation
    std::function<void()> whileWaiting;       // runs inside each call, as the window's events would
    // Answers chosen call by call: given the call as the log shows it ("dde.poke R1C1:R1C1"),
    // an outcome overrides what the program would answer; a poke or command answered
    // Accepted is taken. Its answer still waits its turn while completions are held.
    std::function<std::optional<platform::DdeOutcome>(const std::string& call)> script;

  private:
    bool serves(std::string_view topic) const;
    bool acceptsItem(std::string_view item) const;
    // The outcome of a call that reached a running program's open conversation.
    std::optional<platform::DdeOutcome> unavailable() const;
    void complete(Completion done, platform::DdeOutcome outcome);
    std::optional<platform::DdeOutcome> scripted(const std::string& call) const;
    void runHeld();

    CallLog& log_;
    std::deque<std::pair<Completion, platform::DdeOutcome>> held_;
    std::size_t released_ = 0;  // completions allowed to run while holding
    bool running_ = false;      // running completions now
    std::size_t calls_ = 0;
};

class FakeDdeSource : public platform::DdeSource {
  public:
    explicit FakeDdeSource(CallLog& log) : log_(log) {}
    bool serve(std::string_view application, std::string_view topic) override;
    bool askToShowWindow(std::string_view application) override;
    std::vector<std::string> applications;  // in the order they were served
    std::string topic;

  private:
    CallLog& log_;
};

class FakeShell : public platform::Shell {
  public:
    explicit FakeShell(CallLog& log) : log_(log) {}
    // Each set of marks has its own icon, `handles.icon` plus the marks' value.
    platform::TrayHandles trayHandles(platform::TrayMarks marks) const override {
        return {handles.window, handles.icon + static_cast<std::uint32_t>(marks)};
    }
    bool notifyIconAdd(const platform::TrayRecord& record) override;
    bool notifyIconDelete(const platform::TrayRecord& record) override;
    bool notifyIconModify(const platform::TrayRecord& record) override;
    std::optional<platform::ShellError> open(std::string_view target) override;
    bool setWindowTopmost() override;

    platform::TrayHandles handles{0x00010A2C, 0x00020B3E};  // pichook's window, the icon
    bool iconPresent = false;
    std::optional<platform::TrayRecord> lastRecord;
    std::vector<std::string> opened;
    std::optional<platform::ShellError> openError;  // raised by the next open()
    bool topmost = false;

  private:
    CallLog& log_;
};

class FakeWindow : public platform::WindowServices {
  public:
    explicit FakeWindow(CallLog& log) : log_(log) {}

    bool show() override;
    bool hide() override;
    bool isVisible() const override { return visible; }
    bool setWindowState(platform::WindowState newState) override;
    platform::WindowState windowState() const override { return state; }
    bool setShowInTaskList(bool shown) override;
    bool showsInTaskList() const override { return inTaskList; }
    bool setFocus(Control& control) override;
    platform::MessageResult messageBox(const std::string& text, const std::string& title,
                                       platform::MessageButtons buttons,
                                       platform::MessageIcon icon) override;
    void showNotice(const std::string& text, const std::string& title, platform::MessageIcon icon,
                    std::function<void()> closed) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    std::string openFileDialog(const std::string& filter,
                               const std::string& initialFolder) override;
    platform::WaitingListChoice waitingListDialog(const std::vector<platform::WaitingListRow>& rows,
                                                  bool setAsideAllowed,
                                                  const platform::HistoryView& history) override;
    void doEvents() override;
    double twipsPerPixelX() const override { return twipsPerPixel; }
    void setMousePointer(platform::MousePointer pointer) override;

    struct Message {
        std::string text, title;
        platform::MessageButtons buttons;
        platform::MessageIcon icon;
    };
    struct Notice {
        std::string text, title;
        platform::MessageIcon icon;
        std::function<void()> closed;
    };
    struct Input {
        std::string prompt, title, defaultText;
    };
    // Closes the oldest notice still open, as the user would.
    void closeNotice();

    bool visible = false;
    platform::WindowState state = platform::WindowState::Normal;
    bool inTaskList = false;
    std::string focus;
    std::vector<Message> messages;
    std::deque<platform::MessageResult> messageAnswers;  // default: Yes for Yes/No, Ok
    std::vector<Notice> notices;                         // open ones, oldest first
    std::vector<Notice> allNotices;
    std::vector<Input> inputs;
    std::deque<std::optional<std::string>> inputAnswers;  // default: the default text
    std::string openFileAnswer;
    std::vector<std::string> openFileFolders;
    struct WaitingListShown {
        std::vector<platform::WaitingListRow> rows;
        bool setAsideAllowed;
        platform::HistoryRows history;  // as found for the answer's filter
        bool sendAgainAllowed = false;
    };
    std::vector<WaitingListShown> waitingLists;
    // Each answer picks the action and the rows selected, by their place in the list shown
    // (for Send again, in the history found with `filter`); default: Close.
    struct WaitingListAnswer {
        platform::WaitingListAction action;
        std::vector<std::size_t> selected;
        platform::HistoryFilter filter{};
        bool withMacros = false;
    };
    std::deque<WaitingListAnswer> waitingListAnswers;
    std::function<void()> whileWaitingListShows;  // runs while the dialog is open
    std::function<void()> onDoEvents;             // runs the "pending events" of a test
    std::function<void(Control&)> onFocus;        // runs when a control gets the focus
    int doEventsCount = 0;
    double twipsPerPixel = 15.0;
    platform::MousePointer pointer = platform::MousePointer::Default;
    std::vector<platform::MousePointer> pointerHistory;
    bool failShow = false;

  private:
    CallLog& log_;
};

// An in-memory file system keyed by Windows path, without regard to case.
class FakeFiles : public platform::Files {
  public:
    explicit FakeFiles(CallLog& log) : log_(log) {}

    bool fileExists(const std::string& path) const override;
    std::optional<bool> holdsOrdinaryFiles(const std::string& folder) const override;
    std::optional<std::string> findOrdinaryFile(const std::string& folder,
                                                const std::string& name) const override;
    bool createFolder(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool replaceFile(const std::string& path, std::string_view content) override;
    bool overwriteFile(const std::string& path, std::string_view content) override;
    bool appendFile(const std::string& path, std::string_view content) override;
    // Held files live in the same map; a hold ends when its handle is destroyed, as when
    // the process that held it ends.
    std::unique_ptr<platform::HeldFile> holdFile(const std::string& path) override;

    // Test side.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, std::string content);  // creates the folders above
    std::optional<std::string> content(const std::string& path) const { return readFile(path); }
    bool readOnly = false;  // every write fails
    bool diskFull = false;  // writes through held files fail, after writing part of their bytes
    std::optional<std::uint64_t> spaceLeft;  // what held files tell of their file system
    // The names looked for with findOrdinaryFile, and the folders asked whether they hold
    // files, in order.
    mutable std::vector<std::string> lookups;

  private:
    class Held;
    struct Entry {
        std::string path;  // as first written
        std::string content;
    };
    // With `keep`, only checks that the file can be written and creates it when missing.
    bool write(const std::string& path, std::string_view content, bool keep = false);
    static std::string key(std::string_view path);
    static std::string parentKey(std::string_view path);
    std::map<std::string, Entry> files_;
    std::set<std::string> folders_;
    std::set<std::string> held_;
    CallLog& log_;
};

class FakeProcess : public platform::Process {
  public:
    explicit FakeProcess(CallLog& log) : log_(log) {}
    std::string commandLine() const override { return arguments; }
    bool anotherCopyRunning() override;
    void tellUser(const std::string& line) override;
    void endNow(int status) override;
    std::tm localTime() const override { return now; }
    void reportLine(std::string_view line) override { reported.emplace_back(line); }
    void logLine(std::string_view line) override { logged.emplace_back(line); }

    std::string arguments;
    bool otherCopy = false;
    std::vector<std::string> toldUser;  // the lines written on standard error
    std::optional<int> endedWith;
    std::vector<std::string> reported;  // lines for standard error
    std::vector<std::string> logged;    // lines for the log alone
    std::tm now = [] {
        std::tm t{};
        t.tm_year = 126;  // 2026-03-04 09:05:30
        t.tm_mon = 2;
        t.tm_mday = 4;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 30;
        return t;
    }();

  private:
    CallLog& log_;
};

struct FakePlatform {
    CallLog log;
    FakeSocket TCPIP{"TCPIP", log};
    FakeSocket TCPIPLISTEN{"TCPIPLISTEN", log};
    FakeSpreadsheet excel{log};
    FakeDdeSource ddeSource{log};
    FakeShell shell{log};
    FakeWindow window{log};
    FakeFiles files{log};
    FakeProcess process{log};

    platform::Platform platform() {
        return {TCPIP, TCPIPLISTEN, excel, ddeSource, shell, window, files, process};
    }

    // Advances the clock, ticking each enabled timer of the window at its interval.
    void advance(F_MAIN& form, int ms);
    // Log entries that start with `prefix`.
    std::vector<std::string> callsStartingWith(std::string_view prefix) const;

  private:
    long long nowMs_ = 0;
    std::map<const Timer*, long long> nextTick_;
};

}  // namespace orvo::fakes
