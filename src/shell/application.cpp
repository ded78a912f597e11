#include "shell/application.h"

#include <utility>

#include "shell/instance_name.h"

namespace orvo::shell {
namespace {

void runPlace(const std::function<void()>& place) {
    if (place) place();
}

// "orvo-dde-excel 1.0 starts, instance Line2": the program, its version and its instance.
std::string lifeLine(const std::string& suffix, const char* what) {
    std::string line = std::string(kProgramName) + ' ' + kProgramVersion + ' ' + what;
    if (!suffix.empty()) line += ", instance " + suffix.substr(1);
    return line;
}

}  // namespace

Application::Application(F_MAIN& form, const platform::Platform& platform)
    : form_(form), platform_(platform) {
    form_.Command1.onClick.connect([this] { confirmClose(); });
    // Each second the tip catches up: with a change held back, and with a new day.
    form_.TIM_MSG.onTimer.connect([this] {
        trayChangedThisSecond_ = false;
        if (iconAdded_ && !unloading_) refreshTray();
    });
}

StartupResult Application::load(const StartupPlaces& places) {
    runPlace(places.fileDialogFolder);
    const InstanceName instance = instanceNameFrom(platform_.process.commandLine());
    if (instance.error) return {StartupOutcome::Refused, *instance.error};
    if (!takeInstanceName(instance.suffix, places)) return {StartupOutcome::Ended, {}};
    platform_.process.logLine(lifeLine(instance.suffix, "starts"));
    runPlace(places.excelTopicFromDesign);
    runPlace(places.loadSettings);
    runPlace(places.placePasswordHint);
    runPlace(places.checkPassword);
    addTrayIcon();
    platform_.window.setShowInTaskList(true);
    runPlace(places.supportLinkUrl);
    platform_.window.show();
    runPlace(places.listeningPort);
    runPlace(places.tcpStatusDashes);
    runPlace(places.listenCheck);
    runPlace(places.excelTopicFromSettings);
    runPlace(places.loadPassword);
    platform_.window.hide();
    return {};
}

std::string sameInstanceRuns(const std::string& suffix) {
    const std::string name = suffix.substr(1);
    return "orvo-dde-excel: a copy of the instance " + name +
           " is already running, so this one ends (two copies would write the same rows). To "
           "run one more copy beside it, give it another instance name.";
}

// Returns false when this copy has ended: another copy of its instance runs (for a copy
// without a name, any other copy). It then ends before touching any icon or socket, and
// any file but the lock of the instance's journal. A user who started it and sees nothing
// is told why, and the running copy shows its window.
bool Application::takeInstanceName(const std::string& suffix, const StartupPlaces& places) {
    if (!suffix.empty()) {
        form_.AFF_INSTANCE.setCaption(suffix);
        form_.AFF_INSTANCE.setVisible(true);
        form_.setCaption(kDesignCaption + suffix);
    } else {
        form_.AFF_INSTANCE.setVisible(false);
        form_.AFF_INSTANCE.setCaption("");
        if (platform_.process.anotherCopyRunning()) {
            endBesideRunningCopy(kAnotherCopyRuns, places);
            return false;
        }
    }
    // Two copies of one instance would write the same rows from the same row file.
    if (places.holdInstance && !places.holdInstance()) {
        endBesideRunningCopy(suffix.empty() ? kAnotherCopyRuns : sameInstanceRuns(suffix), places);
        return false;
    }
    return true;
}

void Application::endBesideRunningCopy(const std::string& why, const StartupPlaces& places) {
    platform_.process.tellUser(why);
    runPlace(places.showRunningCopy);
    platform_.process.endNow(0);
}

void Application::addTrayIcon() {
    // The window and icon handles belong to the platform; they stay 0 where it has none.
    const platform::TrayHandles handles = platform_.shell.trayHandles(platform::TrayMarks::None);
    trayRecord_.hWnd = handles.window;
    fillTrayRecord();
    iconAdded_ = true;
    platform_.shell.notifyIconAdd(trayRecord_);
}

void Application::fillTrayRecord() {
    shownMarks_ = line_->marks();
    trayRecord_.hIcon = platform_.shell.trayHandles(shownMarks_).icon;
    trayRecord_.setTip(line_->tip(form_.AFF_INSTANCE.caption(), platform_.process.localTime()));
}

void Application::showLine(const LineStatus& line) {
    line_ = &line;
    const bool marksChanged = line.marks() != shownMarks_;
    if (!iconAdded_ || unloading_) return;  // the icon is added with the line as it is then
    if (marksChanged || !trayChangedThisSecond_) refreshTray();
}

void Application::refreshTray() {
    const auto before = trayRecord_.bytes();
    fillTrayRecord();
    if (trayRecord_.bytes() == before) return;
    trayChangedThisSecond_ = true;
    platform_.shell.notifyIconModify(trayRecord_);
}

void Application::confirmClose() {
    const auto answer = platform_.window.messageBox(
        "Are you sure you want to terminate the process ?", "Terminate the process",
        platform::MessageButtons::YesNo, platform::MessageIcon::None);
    if (answer == platform::MessageResult::Yes) unload();
}

void Application::unload() {
    if (std::exchange(unloading_, true)) return;
    platform_.shell.notifyIconDelete(trayRecord_);
    platform_.window.doEvents();
    if (windUp_) return windUp_([this] { CLOSE_CAPTURE(); });
    CLOSE_CAPTURE();
}

void Application::CLOSE_CAPTURE() {
    platform_.process.logLine(lifeLine(form_.AFF_INSTANCE.caption(), "ends"));
    platform_.process.endNow(0);
}

}  // namespace orvo::shell
