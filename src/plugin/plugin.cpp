#include "plugin/plugin.h"

namespace orvo {

namespace {
// Where the workbook dialog opens the first time.
constexpr const char* kInitialDialogFolder = "C:\\Glimmerstation.cfg\\";
}  // namespace

Plugin::Plugin(F_MAIN& form, platform::Platform platform)
    : form_(form),
      platform_(platform),
      rowPosition_(form, platform_.files, platform_.process),
      settings_(form, platform_.files, rowPosition_),
      password_(form, settings_, platform_.files, platform_.window, platform_.process),
      excel_(
          form, platform_, [this] { settings_.save(); },
          [this] { return settings_.configFolder(); }),
      history_(platform_.files, platform_.process, [this] { return settings_.configFolder(); }),
      waitingList_(
          form, excel_.delivery(), history_, platform_.window, platform_.process, platform_.files,
          [this] { return password_.settingsOpen(); },
          [this] { return settings_.configFolder() + "\\" + excel::Journal::kSetAsideName; }),
      tcp_(form, platform_),
      reception_(
          form, platform_,
          {[this](const std::string& row, const std::string& column, std::string_view record,
                  const std::string& macro) { excel_.POKE_RECORD(row, column, record, macro); },
           [this](const std::string& command) { excel_.EXCEL_EXECUTE(command); },
           [this] {
               lineWatch_.recordTaken();
               excel_.NEXT_ROW();
           },
           [this] { return excel_.delivery().backlogged(); }}),
      application_(form, platform_),
      tray_(form, platform_, application_.trayRecord()),
      help_(form, platform_),
      lineWatch_(form, platform_,
                 {[this] { return excel_.delivery().waiting(); },
                  [this] { return excel_.journalFault(); }}) {
    // A clean end waits for the answers of the calls on their way, so that the next run
    // sends none of them again.
    application_.setWindUp([this](std::function<void()> done) {
        excel_.windUp([this, done = std::move(done)] {
            history_.flush();
            done();
        });
    });
    // Delivered records reach the history's file in batches, one per monitor tick at most.
    form_.TIM_DDE_CONNECT.onTimer.connect([this] { history_.flush(); });
    platform_.ddeSource.onSendAgain = [this](std::uint64_t first, std::uint64_t last,
                                             bool withMacros) {
        return waitingList_.sendAgainRows(first, last, withMacros);
    };
    // What a host sent on a connection that a newer one replaces is read first.
    tray_.onRecordsAsked.connect([this] { waitingList_.show(); });
    tcp_.onTakeOver.connect([this] { reception_.takeRest(); });
    tcp_.setHeldBack([this] { return reception_.holdingBack(); });
    lineWatch_.onChange.connect([this] { application_.showLine(lineWatch_.status()); });
}

shell::StartupResult Plugin::start() {
    const shell::StartupResult result = application_.load(startupPlaces());
    if (result.runsOn()) {
        // The instance's configuration folder is known now.
        const config::AccessSettings access =
            config::readAccessSettings(platform_.files, settings_.configFolder());
        platform_.dde.setTimeLimits(access.ddeTimeLimits);
        excel_.delivery().setJournalLimit(access.journalLimitBytes);
        excel_.delivery().setJournalSpaceFloor(access.journalSpaceFloorBytes);
        excel_.loadWaitingRecords();
        serveCommandTopic();
    }
    return result;
}

// Every copy serves the shared name, which one copy at a time holds; a named copy also
// serves its own (the shared name followed by the instance suffix), so that a client can
// address that copy alone.
void Plugin::serveCommandTopic() {
    platform_.ddeSource.serve(kApplicationName, kCommandTopic);
    const std::string& suffix = form_.AFF_INSTANCE.caption();
    if (!suffix.empty()) platform_.ddeSource.serve(kApplicationName + suffix, kCommandTopic);
}

shell::StartupPlaces Plugin::startupPlaces() {
    shell::StartupPlaces places;
    places.fileDialogFolder = [this] { excel_.setFileDialogFolder(kInitialDialogFolder); };
    // A named copy is addressed by its own name, which only its instance serves.
    places.showRunningCopy = [this] {
        platform_.ddeSource.askToShowWindow(kApplicationName + form_.AFF_INSTANCE.caption());
    };
    places.holdInstance = [this] { return excel_.holdJournal(); };
    places.excelTopicFromDesign = [this] { excel_.MAKE_EXCEL_TOPIC(); };
    places.loadSettings = [this] { settings_.LOAD_CFG(); };
    places.placePasswordHint = [this] { password_.placeHint(); };
    places.checkPassword = [this] { password_.check(); };
    places.supportLinkUrl = [this] { help_.setSupportLinkUrl(); };
    places.listeningPort = [this] {
        tcp_.setListenRules(
            config::readAccessSettings(platform_.files, settings_.configFolder()).listenRules);
        tcp_.setPortAndAddress();
    };
    places.tcpStatusDashes = [this] { tcp_.setStartStatus(); };
    places.listenCheck = [this] { tcp_.listenCheck(); };
    places.excelTopicFromSettings = [this] { excel_.MAKE_EXCEL_TOPIC(); };
    places.loadPassword = [this] { password_.load(); };
    return places;
}

}  // namespace orvo
