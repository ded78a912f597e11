#include "fakes/fake_platform.h"

#include <algorithm>

#include "core/text.h"

namespace orvo::fakes {

// --- FakeSocket -----------------------------------------------------------------------

bool FakeSocket::setLocalPort(std::int64_t value) {
    // Logged before any check, so a refused port still shows in the log.
    log_.push_back("socket." + name_ + ".setLocalPort " + std::to_string(value));
    // refusePort forces a failure, and a value outside 0 to 65535 is rejected. Either way the
    // stored port is left unchanged.
    if (refusePort || value < 0 || value > 65535) return false;
    port = value;
    return true;
}

std::string FakeSocket::localIP() const {
    log_.push_back("socket." + name_ + ".localIP");
    return ip;
}

bool FakeSocket::setListenRules(const platform::ListenRules& rules) {
    log_.push_back("socket." + name_ + ".setListenRules " + rules.address);
    if (refuseRules) return false;
    listenRules = rules;
    return true;
}

bool FakeSocket::listen() {
    log_.push_back("socket." + name_ + ".listen");
    if (failListen) return false;
    state_ = 2;
    return true;
}

bool FakeSocket::close() {
    log_.push_back("socket." + name_ + ".close");
    state_ = platform::kSocketClosed;
    connected = false;
    pending.clear();
    // Also drops bytes that arrived but were not yet fetched.
    waiting.clear();  // what the peer has not read goes with the connection
    return true;
}

bool FakeSocket::accept(platform::RequestId request) {
    log_.push_back("socket." + name_ + ".accept " + std::to_string(request));
    if (failAccept) return false;
    // Each accepted request id is kept in order for tests to inspect.
    accepted.push_back(request);
    connected = true;
    state_ = 7;
    return true;
}

std::optional<std::string> FakeSocket::getData() {
    // Nothing is handed out without a connection, even if bytes are pending.
    if (!connected) return std::nullopt;
    std::string out;
    // The swap hands over every pending byte and leaves pending empty. With nothing pending it
    // returns an empty string, not nullopt.
    out.swap(pending);
    return out;
}

platform::SendResult FakeSocket::sendData(std::string_view bytes) {
    log_.push_back("socket." + name_ + ".sendData");
    if (!connected) return platform::SendResult::NoConnection;
    const platform::SendResult result = waiting.push(bytes);
    // A refused push is reported without being recorded in sent.
    if (result != platform::SendResult::Queued) return result;
    sent.emplace_back(bytes);
    // By default the peer drains at once. Setting peerStopsReading lets the waiting queue fill, so
    // a full-queue result can be produced.
    if (!peerStopsReading) peerReads();
    return result;
}

void FakeSocket::peerReads() {
    // Moves queued chunks into peerRead front-first until the queue is empty.
    while (!waiting.empty()) {
        peerRead += waiting.front();
        waiting.consume(waiting.front().size());
    }
}

void FakeSocket::receive(const std::string& bytes, bool raiseEvent) {
    pending += bytes;
    // Without the event, the bytes only wait for the next getData.
    if (raiseEvent) onDataArrival.emit(bytes.size());
}

// --- FakeSpreadsheet ------------------------------------------------------------------

using platform::DdeOutcome;

// Checked in this order: a program that is not running wins over Busy, and Busy wins over Hung.
// nullopt means the call may proceed.
std::optional<DdeOutcome> FakeSpreadsheet::unavailable() const {
    if (!running) return DdeOutcome::Unreachable;
    if (mode == Mode::Busy) return DdeOutcome::Busy;
    if (mode == Mode::Hung) return DdeOutcome::NoAnswer;
    return std::nullopt;
}

std::optional<DdeOutcome> FakeSpreadsheet::scripted(const std::string& call) const {
    // The script sees the logged call line, such as "dde.initiate Excel|topic", and may force any
    // outcome.
    return script ? script(call) : std::nullopt;
}

void FakeSpreadsheet::initiate(std::string_view application, std::string_view topic,
                               Completion done) {
    log_.push_back("dde.initiate " + std::string(application) + "|" + std::string(topic));
    ++calls_;
    // The hook runs while the call is in flight, standing for events the real wait would let
    // through.
    if (whileWaiting) whileWaiting();
    // Cleared before any outcome, so a failed initiate leaves no conversation open.
    conversation.reset();
    if (const auto outcome = scripted(log_.back())) {
        if (*outcome == DdeOutcome::Accepted) conversation = std::string(topic);
        return complete(std::move(done), *outcome);
    }
    // Only an application named Excel, in any case, can answer.
    if (!equalsNoCase(application, "Excel"))
        return complete(std::move(done), DdeOutcome::Unreachable);
    if (const auto outcome = unavailable()) return complete(std::move(done), *outcome);
    const bool served = serves(topic);
    if (served) conversation = std::string(topic);
    complete(std::move(done), served ? DdeOutcome::Accepted : DdeOutcome::Unreachable);
}

void FakeSpreadsheet::terminate() {
    log_.push_back("dde.terminate");
    conversation.reset();
}

bool FakeSpreadsheet::serves(std::string_view topic) const {
    // The System topic is always served; other topics match the open list ignoring case.
    return equalsNoCase(topic, "System") ||
           std::any_of(topics.begin(), topics.end(),
                       [&](const std::string& t) { return equalsNoCase(t, topic); });
}

// With row letter R and column letter C, "R5C1:R5C3" and "r5c1:r5c3" pass. "R5Cabc:R5C0" fails on
// the letters after C, and "R 7C 2x:R 7C3" fails on the space. Only the first colon splits, so a
// second colon makes the second half fail.
bool FakeSpreadsheet::acceptsItem(std::string_view item) const {
    // <row letter><digits><column letter><digits>, twice, joined by ":".
    auto cell = [&](std::string_view text) {
        std::size_t i = 0;
        auto letter = [&](char expected) {
            if (i >= text.size() || toUpper(std::string(1, text[i]))[0] != expected) return false;
            ++i;
            return true;
        };
        auto digits = [&] {
            const std::size_t start = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            // True only when at least one digit was read.
            return i > start;
        };
        return letter(rowLetter) && digits() && letter(columnLetter) && digits() &&
               i == text.size();
    };
    const auto colon = item.find(':');
    return colon != std::string_view::npos && cell(item.substr(0, colon)) &&
           cell(item.substr(colon + 1));
}

void FakeSpreadsheet::poke(std::string_view item, std::string_view data, Completion done) {
    log_.push_back("dde.poke " + std::string(item));
    ++calls_;
    // The call goes to the conversation open when it is made.
    const std::optional<std::string> topic = conversation;
    if (whileWaiting) whileWaiting();
    if (const auto outcome = scripted(log_.back())) {
        // Scripted pokes are still recorded, under an empty topic when no conversation was open.
        pokes.push_back({topic.value_or(""), std::string(item), std::string(data),
                         *outcome == DdeOutcome::Accepted});
        if (*outcome == DdeOutcome::Accepted)
            taken.push_back(std::string(item) + " " + std::string(data));
        return complete(std::move(done), *outcome);
    }
    if (const auto outcome = unavailable()) return complete(std::move(done), *outcome);
    // A workbook closed since the conversation opened is no conversation any more.
    if (!topic || !serves(*topic)) return complete(std::move(done), DdeOutcome::Unreachable);
    // The System topic takes no data, even for a well-formed item.
    const bool accepted = !equalsNoCase(*topic, "System") && acceptsItem(item);
    pokes.push_back({*topic, std::string(item), std::string(data), accepted});
    // taken holds "item data" for every poke the sheet accepted, across all topics.
    if (accepted) taken.push_back(std::string(item) + " " + std::string(data));
    complete(std::move(done), accepted ? DdeOutcome::Accepted : DdeOutcome::Refused);
}

void FakeSpreadsheet::execute(std::string_view command, Completion done) {
    log_.push_back("dde.execute " + std::string(command));
    ++calls_;
    const std::optional<std::string> topic = conversation;
    if (whileWaiting) whileWaiting();
    if (const auto outcome = scripted(log_.back())) {
        commands.push_back(
            {topic.value_or(""), std::string(command), *outcome == DdeOutcome::Accepted});
        if (*outcome == DdeOutcome::Accepted) taken.emplace_back(command);
        return complete(std::move(done), *outcome);
    }
    if (const auto outcome = unavailable()) return complete(std::move(done), *outcome);
    if (!topic) return complete(std::move(done), DdeOutcome::Unreachable);
    bool accepted = false;
    // Only the System topic runs commands, and only the exact form [RUN("name")] for a known
    // macro. With macro M, the command is [RUN("M")].
    if (equalsNoCase(*topic, "System")) {
        for (const auto& macro : macros) {
            if (command == "[RUN(\"" + macro + "\")]") accepted = true;
        }
    }
    commands.push_back({*topic, std::string(command), accepted});
    if (accepted) taken.emplace_back(command);
    // The macro counts as run and is in taken, yet the caller hears NoAnswer, as if it ran past
    // its time limit.
    if (accepted && macrosOutlastTheirLimit) return complete(std::move(done), DdeOutcome::NoAnswer);
    complete(std::move(done), accepted ? DdeOutcome::Accepted : DdeOutcome::Refused);
}

void FakeSpreadsheet::complete(Completion done, DdeOutcome outcome) {
    held_.emplace_back(std::move(done), outcome);
    // Unless completions are held, everything queued is released at once.
    if (!holdCompletions) released_ = held_.size();
    runHeld();
}

void FakeSpreadsheet::releaseCompletions(std::size_t count) {
    // SIZE_MAX releases all. Otherwise the count is added to what is already released, capped at
    // the number held: with 3 held and none released, releasing 2 runs two.
    released_ = std::min(held_.size(), count == SIZE_MAX ? held_.size() : released_ + count);
    runHeld();
}

// Completions run in the order of the calls, also when a completion makes new calls.
void FakeSpreadsheet::runHeld() {
    // A completion that makes a new call only queues it here. The outer loop runs it after the
    // current one, keeping call order.
    if (running_) return;
    running_ = true;
    while (released_ > 0 && !held_.empty()) {
        auto [done, outcome] = std::move(held_.front());
        held_.pop_front();
        --released_;
        if (done) done(outcome);
        // When not holding, anything queued by the completion just run is released too.
        if (!holdCompletions) released_ = held_.size();
    }
    running_ = false;
}

// --- FakeDdeSource --------------------------------------------------------------------

bool FakeDdeSource::serve(std::string_view app, std::string_view served) {
    log_.push_back("ddeSource.serve " + std::string(app) + "|" + std::string(served));
    applications.emplace_back(app);
    // Only the last served topic is kept, while every application name is kept.
    topic = served;
    return true;
}

bool FakeDdeSource::askToShowWindow(std::string_view app) {
    log_.push_back("ddeSource.askToShowWindow " + std::string(app));
    return true;
}

// --- FakeShell ------------------------------------------------------------------------

bool FakeShell::notifyIconAdd(const platform::TrayRecord& record) {
    log_.push_back("shell.notifyIconAdd");
    // The record is stored even when the add is refused.
    lastRecord = record;
    if (iconPresent) return false;  // the shell refuses a second add
    iconPresent = true;
    return true;
}

bool FakeShell::notifyIconModify(const platform::TrayRecord& record) {
    log_.push_back("shell.notifyIconModify");
    // With no icon there is nothing to modify, and the record is not stored.
    if (!iconPresent) return false;
    lastRecord = record;
    return true;
}

bool FakeShell::notifyIconDelete(const platform::TrayRecord& record) {
    log_.push_back("shell.notifyIconDelete");
    lastRecord = record;
    const bool was = iconPresent;
    iconPresent = false;
    // Reports whether an icon was there to delete.
    return was;
}

std::optional<platform::ShellError> FakeShell::open(std::string_view target) {
    log_.push_back("shell.open " + std::string(target));
    // A set error is returned once and then cleared, and that target is not counted as opened.
    if (openError) {
        auto error = openError;
        openError.reset();
        return error;
    }
    opened.emplace_back(target);
    return std::nullopt;
}

bool FakeShell::setWindowTopmost() {
    log_.push_back("shell.setWindowTopmost");
    topmost = true;
    return true;
}

// --- FakeWindow -----------------------------------------------------------------------

bool FakeWindow::show() {
    log_.push_back("window.show");
    if (failShow) return false;
    visible = true;
    return true;
}

bool FakeWindow::hide() {
    log_.push_back("window.hide");
    visible = false;
    return true;
}

bool FakeWindow::setWindowState(platform::WindowState newState) {
    log_.push_back(newState == platform::WindowState::Normal ? "window.state normal"
                                                             : "window.state minimised");
    state = newState;
    return true;
}

bool FakeWindow::setShowInTaskList(bool shown) {
    log_.push_back(shown ? "window.taskList shown" : "window.taskList hidden");
    inTaskList = shown;
    return true;
}

bool FakeWindow::setFocus(Control& control) {
    log_.push_back("window.focus " + control.name());
    focus = control.name();
    // The hook lets a test react to focus moving, for example by typing into the control.
    if (onFocus) onFocus(control);
    return true;
}

platform::MessageResult FakeWindow::messageBox(const std::string& text, const std::string& title,
                                               platform::MessageButtons buttons,
                                               platform::MessageIcon icon) {
    log_.push_back("window.messageBox " + title);
    messages.push_back({text, title, buttons, icon});
    // Queued answers come first. After that, YesNo boxes answer Yes and the others Ok.
    if (!messageAnswers.empty()) {
        const auto answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return buttons == platform::MessageButtons::YesNo ? platform::MessageResult::Yes
                                                      : platform::MessageResult::Ok;
}

void FakeWindow::showNotice(const std::string& text, const std::string& title,
                            platform::MessageIcon icon, std::function<void()> closed) {
    log_.push_back("window.showNotice " + title);
    // notices holds only the open ones, for closeNotice, while allNotices keeps every notice
    // shown.
    notices.push_back({text, title, icon, closed});
    allNotices.push_back({text, title, icon, std::move(closed)});
}

void FakeWindow::closeNotice() {
    if (notices.empty()) return;
    auto notice = notices.front();
    notices.erase(notices.begin());
    // Closes the oldest open notice and then runs its closed callback.
    if (notice.closed) notice.closed();
}

std::optional<std::string> FakeWindow::inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) {
    log_.push_back("window.inputBox " + title);
    inputs.push_back({prompt, title, defaultText});
    // A queued std::nullopt plays Cancel. An empty queue returns the default text, as if OK were
    // pressed.
    if (!inputAnswers.empty()) {
        auto answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    return defaultText;
}

std::string FakeWindow::openFileDialog(const std::string& filter,
                                       const std::string& initialFolder) {
    log_.push_back("window.openFileDialog " + filter);
    openFileFolders.push_back(initialFolder);
    return openFileAnswer;
}

platform::WaitingListChoice FakeWindow::waitingListDialog(
    const std::vector<platform::WaitingListRow>& rows, bool setAsideAllowed,
    const platform::HistoryView& history) {
    log_.push_back("window.waitingListDialog");
    const WaitingListAnswer answer =
        waitingListAnswers.empty() ? WaitingListAnswer{} : waitingListAnswers.front();
    if (!waitingListAnswers.empty()) waitingListAnswers.pop_front();
    // As the dialog does: the history is looked up when it shows, with the user's filter.
    const platform::HistoryRows found =
        history.find ? history.find(answer.filter) : platform::HistoryRows{};
    waitingLists.push_back({rows, setAsideAllowed, found, history.sendAgainAllowed});
    // Runs after the dialog is recorded, so a change such as the settings closing is only seen by
    // code after the dialog returns.
    if (whileWaitingListShows) whileWaitingListShows();
    platform::WaitingListChoice choice{answer.action, {}, answer.withMacros};
    const bool fromHistory = answer.action == platform::WaitingListAction::SendAgain;
    // Selected indexes become record numbers. For Send again they index the history rows;
    // otherwise they index the waiting rows. at() throws on an index out of range.
    for (const std::size_t index : answer.selected)
        choice.numbers.push_back(fromHistory ? found.rows.at(index).number : rows.at(index).number);
    return choice;
}

void FakeWindow::doEvents() {
    log_.push_back("window.doEvents");
    ++doEventsCount;
    // The hook lets a test act during a message pump, for example to change state mid-wait.
    if (onDoEvents) onDoEvents();
}

void FakeWindow::setMousePointer(platform::MousePointer newPointer) {
    pointer = newPointer;
    pointerHistory.push_back(newPointer);
}

// --- FakeFiles ------------------------------------------------------------------------

std::string FakeFiles::key(std::string_view path) {
    std::string k = toUpper(path);
    while (k.size() > 1 && k.back() == '\\') k.pop_back();
    return k;
}

std::string FakeFiles::parentKey(std::string_view path) {
    const std::string k = key(path);
    const auto slash = k.rfind('\\');
    // "C:\Data\Log.xls" gives C:\DATA; a path without a backslash has no parent and gives "".
    return slash == std::string::npos ? std::string() : k.substr(0, slash);
}

bool FakeFiles::fileExists(const std::string& path) const {
    return files_.count(key(path)) != 0;
}

std::optional<bool> FakeFiles::holdsOrdinaryFiles(const std::string& folder) const {
    lookups.push_back("holds " + folder);
    // nullopt for an unknown folder. Only files are scanned, so a folder holding only subfolders
    // answers false.
    if (folders_.count(key(folder)) == 0) return std::nullopt;
    for (const auto& [k, entry] : files_) {
        if (parentKey(k) == key(folder)) return true;
    }
    return false;
}

// Names compare without regard to case; the name comes back as the file was written.
std::optional<std::string> FakeFiles::findOrdinaryFile(const std::string& folder,
                                                       const std::string& name) const {
    lookups.push_back("find " + folder + name);
    const auto file = files_.find(key(folder + name));
    if (file == files_.end()) return std::nullopt;
    const auto slash = file->second.path.rfind('\\');
    // Returns the name as the file was first written, whatever case was asked.
    return file->second.path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool FakeFiles::createFolder(const std::string& path) {
    log_.push_back("files.createFolder " + path);
    // Fails on a read-only store or a folder that already exists.
    if (readOnly || folders_.count(key(path)) != 0) return false;
    const std::string parent = parentKey(path);
    // The parent must exist unless it has no backslash, as with "C:". So "C:\A" can be made
    // directly, but "C:\A\B" needs "C:\A" first.
    if (!parent.empty() && parent.find('\\') != std::string::npos && folders_.count(parent) == 0)
        return false;
    folders_.insert(key(path));
    return true;
}

bool FakeFiles::removeFile(const std::string& path) {
    log_.push_back("files.remove " + path);
    if (readOnly) return false;
    return files_.erase(key(path)) != 0;
}

std::optional<std::string> FakeFiles::readFile(const std::string& path) const {
    const auto it = files_.find(key(path));
    if (it == files_.end()) return std::nullopt;
    return it->second.content;
}

bool FakeFiles::replaceFile(const std::string& path, std::string_view content) {
    log_.push_back("files.replace " + path);
    return write(path, content);
}

bool FakeFiles::overwriteFile(const std::string& path, std::string_view content) {
    log_.push_back("files.overwrite " + path);
    return write(path, content);
}

bool FakeFiles::appendFile(const std::string& path, std::string_view content) {
    log_.push_back("files.append " + path);
    // Creates an empty file if it is missing, keeping any content already there, and then appends.
    if (!write(path, {}, /*keep=*/true)) return false;
    files_[key(path)].content.append(content);
    return true;
}

bool FakeFiles::write(const std::string& path, std::string_view content, bool keep) {
    const std::string parent = parentKey(path);
    // Same parent rule as createFolder: a file directly under a drive needs no folder entry.
    if (readOnly || (!parent.empty() && folders_.count(parent) == 0 &&
                     parent.find('\\') != std::string::npos)) {
        return false;
    }
    auto& entry = files_[key(path)];
    // The spelling of the first write is kept for findOrdinaryFile.
    if (entry.path.empty()) entry.path = path;
    // With keep set, an existing file's content is left as it was.
    if (!keep) entry.content = std::string(content);
    return true;
}

// A handle on a file that marks it held for its lifetime, so a second holdFile on the same path
// fails until the handle is destroyed.
class FakeFiles::Held final : public platform::HeldFile {
  public:
    Held(FakeFiles& files, std::string path)
        : files_(files), path_(std::move(path)), key_(key(path_)) {
        files_.held_.insert(key_);
    }
    ~Held() override { files_.held_.erase(key_); }

    std::optional<std::string> read(std::uint64_t offset, std::size_t count) override {
        const std::string& content = bytes();
        // Reading at or past the end gives an empty string, not nullopt; substr trims a count that
        // runs past the end.
        if (offset >= content.size()) return std::string();
        return content.substr(static_cast<std::size_t>(offset), count);
    }
    bool append(std::string_view more) override {
        files_.log_.push_back("files.held.append " + path_);
        // A full disk fails the write without changing the content, and the message is kept for
        // lastError.
        if (files_.diskFull) return failed("No space left on device");
        bytes().append(more);
        return true;
    }
    bool sync() override {
        files_.log_.push_back("files.held.sync " + path_);
        return true;
    }
    bool clear() override {
        files_.log_.push_back("files.held.clear " + path_);
        bytes().clear();
        return true;
    }
    bool replace(std::string_view content) override {
        files_.log_.push_back("files.held.replace " + path_);
        if (files_.diskFull) return failed("No space left on device");
        bytes() = std::string(content);
        return true;
    }
    std::uint64_t size() const override { return files_.files_.at(key_).content.size(); }
    // Reports whatever the test put in spaceLeft, nullopt included.
    std::optional<std::uint64_t> spaceLeft() const override { return files_.spaceLeft; }
    std::string lastError() const override { return error_; }

  private:
    std::string& bytes() { return files_.files_.at(key_).content; }
    bool failed(std::string error) {
        error_ = std::move(error);
        return false;
    }

    FakeFiles& files_;
    std::string path_, key_, error_;
};

std::unique_ptr<platform::HeldFile> FakeFiles::holdFile(const std::string& path) {
    log_.push_back("files.hold " + path);
    // Returns nullptr when the file is already held or cannot be written. Otherwise it creates the
    // file if missing and keeps its content.
    if (held_.count(key(path)) != 0 || !write(path, {}, /*keep=*/true)) return nullptr;
    return std::make_unique<Held>(*this, path);
}

void FakeFiles::addFolder(const std::string& path) {
    std::string k = key(path);
    // The search starts at index 3 to skip the drive root. For "C:\A\B" this inserts C:\A, and
    // then the full key below.
    for (auto slash = k.find('\\', 3); slash != std::string::npos;
         slash = k.find('\\', slash + 1)) {
        folders_.insert(k.substr(0, slash));
    }
    folders_.insert(k);
}

void FakeFiles::addFile(const std::string& path, std::string text) {
    const std::string parent = parentKey(path);
    // Parent folders are created as needed, and an existing file is replaced, its stored path
    // spelling included.
    if (!parent.empty()) addFolder(parent);
    files_[key(path)] = Entry{path, std::move(text)};
}

// --- FakeProcess ----------------------------------------------------------------------

bool FakeProcess::anotherCopyRunning() {
    log_.push_back("process.anotherCopyRunning");
    return otherCopy;
}

void FakeProcess::tellUser(const std::string& line) {
    log_.push_back("process.tellUser");
    toldUser.push_back(line);
}

void FakeProcess::endNow(int status) {
    log_.push_back("process.endNow " + std::to_string(status));
    // Only the first status is kept, so a later endNow does not hide the first.
    if (!endedWith) endedWith = status;
}

// --- FakePlatform ---------------------------------------------------------------------

void FakePlatform::advance(F_MAIN& form, int ms) {
    const long long end = nowMs_ + ms;
    for (Timer* timer : form.timers()) {
        // A timer first seen here is first due one interval from now.
        if (nextTick_.count(timer) == 0) nextTick_[timer] = nowMs_ + timer->intervalMs;
    }
    while (true) {
        Timer* due = nullptr;
        for (Timer* timer : form.timers()) {
            // The earliest due time wins. The strict "<" gives a tie to the timer listed first.
            if (nextTick_[timer] <= end && (due == nullptr || nextTick_[timer] < nextTick_[due]))
                due = timer;
        }
        if (due == nullptr) break;
        nowMs_ = nextTick_[due];
        nextTick_[due] += due->intervalMs;
        // A disabled timer's schedule still moves on, but it does not tick. With a 100 ms
        // interval, advancing 250 ms from 0 ticks at 100 and 200 and leaves the next tick due at
        // 300.
        if (due->enabled()) due->tick();
    }
    // The clock ends exactly at the asked time, even between ticks.
    nowMs_ = end;
}

std::vector<std::string> FakePlatform::callsStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& call : log) {
        // rfind at position 0 matches only a prefix.
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
}

}  // namespace orvo::fakes
