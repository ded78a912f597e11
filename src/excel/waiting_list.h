#pragma once
// The waiting list: a click on the waiting count (AFF_DDE_WAITING) shows the records
// waiting for the sheet, and the user may try them now or set some aside; beside them the
// history of delivered records and the records set aside, which the user may send again,
// into their own rows and targets, with their macros only when asked. Setting aside and
// sending again ask for the settings password as the settings do: they are offered only
// while the settings are open. With nothing waiting, delivered or set aside, the click shows
// nothing.
//
// Scripts send again the latest record of each row of a range of the current workbook
// (sendAgainRows), over the plug-in's own object on the bus. The list also keeps the history:
// every record the sheet takes goes there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/f_main.h"
#include "excel/delivery.h"
#include "excel/history.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window_services.h"

namespace orvo::excel {

class WaitingList {
  public:
    // Rows shown at most in the history; older matches are only counted.
    static constexpr std::size_t kShownHistory = 2000;

    // `settingsOpen` says whether the user has opened the settings with the password;
    // `setAsidePath` gives the file of records set aside.
    WaitingList(F_MAIN& form, Delivery& delivery, History& history,
                platform::WindowServices& window, platform::Process& process,
                platform::Files& files, std::function<bool()> settingsOpen,
                std::function<std::string()> setAsidePath);

    // The Click of AFF_DDE_WAITING.
    void show();
    // The records delivered and set aside that match the filter, by time, the newest
    // kShownHistory of them; numbered for sendAgain().
    platform::HistoryRows findHistory(const platform::HistoryFilter& filter);
    // Sends again the latest delivered record of each row from `firstRow` to `lastRow` of the
    // current workbook, in the order they were delivered; the count sent.
    std::size_t sendAgainRows(std::uint64_t firstRow, std::uint64_t lastRow, bool withMacros);
    // Copies sent again without their macros that were not delivered yet, kept at most.
    static constexpr std::size_t kMaxWithoutMacros = 10000;

  private:
    void setAside(const std::vector<std::uint64_t>& numbers);
    // The records last found, by the numbers that findHistory gave them.
    void sendAgainFound(const std::vector<std::uint64_t>& numbers, bool withMacros);
    void sendAgain(std::vector<KeptRecord> records, bool withMacros, const char* how);
    bool anythingToShow();
    // Every delivered record goes to the history; a copy sent again without its macro with
    // it, so that the row's latest record still has its macro.
    void delivered(const KeptRecord& record);

    F_MAIN& form_;
    Delivery& delivery_;
    History& history_;
    platform::WindowServices& window_;
    platform::Process& process_;
    platform::Files& files_;
    std::function<bool()> settingsOpen_;
    std::function<std::string()> setAsidePath_;
    std::vector<KeptRecord> found_;  // the records of the last findHistory, by number
    // The macros of the copies sent again without them, by the copies' payloads.
    std::unordered_multimap<std::string, std::string> withoutMacros_;
};

}  // namespace orvo::excel
