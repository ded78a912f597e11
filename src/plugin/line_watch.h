#pragma once
// Follows the line for the notification icon: the host's connection and its address, the
// records taken from the host, the records waiting for the sheet, and what stands in the
// way (a port that cannot be opened, a sheet that is busy, not answering or not found, a
// journal that cannot be written). Each change is raised once the status holds it.

#include <cstddef>
#include <functional>
#include <string>

#include "core/f_main.h"
#include "core/signal.h"
#include "platform/platform.h"
#include "shell/line_status.h"

namespace orvo {

class LineWatch {
  public:
    struct Delivery {
        std::function<std::size_t()> waiting;       // records waiting for the sheet
        std::function<std::string()> journalFault;  // empty while it can be written
    };

    // Built after the TCP link, so that a connection that replaces another is read here
    // once the link has taken it.
    LineWatch(F_MAIN& form, const platform::Platform& platform, Delivery delivery);
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // A record taken from the host, before the row moves on to the next one.
    void recordTaken();

    const shell::LineStatus& status() const { return status_; }
    Signal<> onChange;

  private:
    void hostChanged();
    void sheetChanged();
    void waitingChanged();
    std::string portTrouble() const;

    F_MAIN& form_;
    platform::Platform platform_;
    Delivery delivery_;
    shell::LineStatus status_;
};

}  // namespace orvo
