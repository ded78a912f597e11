#pragma once
// The connection monitor: every tick of TIM_DDE_CONNECT it checks that the folder, the
// workbook file and the sheet can be reached, keeps the workbook conversation open, and
// shows the outcome as the status word in AFF_DDE_STATUS and as the target fields' colours.
// Its link set-up does not wait for the sheet: the outcome is shown when the answer comes,
// and a tick while the last one is still out is skipped. Each tick and each answer is told
// to the delivery, which tries its waiting records at that pace. A sheet that answers busy,
// or nothing in time, to the monitor or to a record is shown as such: its target is right.

#include <initializer_list>
#include <string>

#include "core/f_main.h"
#include "excel/dde_link.h"
#include "excel/delivery.h"
#include "platform/files.h"

namespace orvo::excel {

class ConnectionMonitor {
  public:
    ConnectionMonitor(F_MAIN& form, DdeLink& link, Delivery& delivery,
                      const platform::Files& files);
    ConnectionMonitor(const ConnectionMonitor&) = delete;
    ConnectionMonitor& operator=(const ConnectionMonitor&) = delete;

  private:
    void tick();
    // The checks of the folder and of the workbook file in it; passed when no folder is given.
    enum class FileCheck { Passed, NoFiles, NoWorkbook };
    FileCheck checkFiles();
    bool workbookFound(const std::string& folder, const std::string& workbook);
    void opened(DdeOutcome outcome);
    void fail(const char* word, std::initializer_list<TextBox*> fields);
    void sheetHeld(DdeOutcome outcome);
    void connected();
    void statusChanged();

    F_MAIN& form_;
    DdeLink& link_;
    Delivery& delivery_;
    const platform::Files& files_;
    // The workbook file last found: its folder and its name as the folder spells it.
    struct Match {
        std::string folder, name;
    } match_;
    bool opening_ = false;  // the last tick's link set-up has not answered yet
};

}  // namespace orvo::excel
