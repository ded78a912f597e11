#pragma once
// The program's life: start-up (the Load of F_MAIN), the Close button and shutdown.

#include <functional>
#include <string>

#include "core/f_main.h"
#include "platform/platform.h"
#include "shell/line_status.h"

namespace orvo::shell {

inline constexpr const char* kTrayTip = "Orvo DDE Port over Ethernet";
inline constexpr const char* kProgramName = "orvo-dde-excel";
inline constexpr const char* kProgramVersion = ORVO_VERSION;
// What a copy without a name says before it ends beside a running copy.
inline constexpr const char* kAnotherCopyRuns =
    "orvo-dde-excel: a copy is already running, so this one ends. To run one more copy "
    "beside it, give it an instance name, for example: orvo-dde-excel /#Line2#";

// What a copy says before it ends beside a running copy of the same instance.
std::string sameInstanceRuns(const std::string& suffix);

// The start-up steps that other parts of the program own, by their place in the order.
// An empty function is passed over; every other place keeps its position.
struct StartupPlaces {
    std::function<void()> fileDialogFolder;        // 1: "C:\Glimmerstation.cfg\" for the dialog
    std::function<void()> showRunningCopy;         // 2: a copy that ends asks the running copy
                                                   //    of its instance to show itself
    std::function<void()> excelTopicFromDesign;    // 3: MAKE_EXCEL_TOPIC
    std::function<void()> loadSettings;            // 4: LOAD_CFG, then the row position
    std::function<void()> placePasswordHint;       // 5: PIC_PASSWORD into the top strip
    std::function<void()> checkPassword;           // 6: change handling of the empty INP_PASS
    std::function<void()> supportLinkUrl;          // 9: the URL of URL_SUPPORT
    std::function<void()> listeningPort;           // 11: port and address of the listener
    std::function<void()> tcpStatusDashes;         // 12: TCP_STATUS becomes "-----"
    std::function<void()> listenCheck;             // 13
    std::function<void()> excelTopicFromSettings;  // 14: MAKE_EXCEL_TOPIC
    std::function<void()> loadPassword;            // 15: the Click of B_LOAD_PW
    // 2, once the instance is known: holds the instance's files for this copy; false when
    // another running copy of the instance holds them.
    std::function<bool()> holdInstance;
};

enum class StartupOutcome {
    Running,  // start-up is done; the window is hidden and events drive the program
    Ended,    // another copy of the instance runs: this one ended the process
    Refused,  // the instance name cannot be used; nothing was touched
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Running;
    std::string refusal;  // Refused: the reason, for standard error before a non-zero exit
    bool runsOn() const { return outcome == StartupOutcome::Running; }
};

class Application {
  public:
    Application(F_MAIN& form, const platform::Platform& platform);

    // The Load of F_MAIN: runs once per process.
    StartupResult load(const StartupPlaces& places);
    // The Unload of F_MAIN, and the Close button answered Yes. With `windUp` set, the
    // process ends once it has finished the work on its way.
    void unload();
    void setWindUp(std::function<void(std::function<void()> done)> windUp) {
        windUp_ = std::move(windUp);
    }
    // Ends the process at once: no handler runs after it, nothing is saved.
    void CLOSE_CAPTURE();

    // The notification-area icon record, filled at start-up; its tip and its marks tell the
    // line's state.
    const platform::TrayRecord& trayRecord() const { return trayRecord_; }
    // The line's state changed; `line` is read until the next call. A change of the marks
    // shows at once; a change of the tip alone at once too, unless the tip changed already
    // since the last tick of TIM_MSG: then at its next tick, so that a fast host does not
    // flood the shell.
    void showLine(const LineStatus& line);

  private:
    bool takeInstanceName(const std::string& suffix, const StartupPlaces& places);
    // Says why on standard error, has the running copy show its window, and ends.
    void endBesideRunningCopy(const std::string& why, const StartupPlaces& places);
    void addTrayIcon();
    // The tip and the icon from the line's state.
    void fillTrayRecord();
    void refreshTray();
    void confirmClose();

    F_MAIN& form_;
    platform::Platform platform_;
    platform::TrayRecord trayRecord_;
    const LineStatus noLine_;  // before the line is first shown
    const LineStatus* line_ = &noLine_;
    platform::TrayMarks shownMarks_ = platform::TrayMarks::None;
    bool iconAdded_ = false;
    bool trayChangedThisSecond_ = false;  // since the last tick of TIM_MSG
    std::function<void(std::function<void()> done)> windUp_;
    bool unloading_ = false;
};

}  // namespace orvo::shell
