#pragma once
// The waiting list: a click on the waiting count (AFF_DDE_WAITING) shows the records
// waiting for the sheet, and the user may try them now or set some aside. Setting aside
// asks for the settings password as the settings do: it is offered only while the settings
// are open. With nothing waiting, the click shows nothing.

#include <functional>

#include "core/f_main.h"
#include "excel/delivery.h"
#include "platform/window_services.h"

namespace orvo::excel {

class WaitingList {
  public:
    // `settingsOpen` says whether the user has opened the settings with the password.
    WaitingList(F_MAIN& form, Delivery& delivery, platform::WindowServices& window,
                std::function<bool()> settingsOpen);

    // The Click of AFF_DDE_WAITING.
    void show();

  private:
    void setAside(const std::vector<std::uint64_t>& numbers);

    Delivery& delivery_;
    platform::WindowServices& window_;
    std::function<bool()> settingsOpen_;
};

}  // namespace orvo::excel
