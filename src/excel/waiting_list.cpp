#include "excel/waiting_list.h"

namespace orvo::excel {

namespace {

std::vector<platform::WaitingListRow> rowsOf(const std::vector<Delivery::WaitingRecord>& records) {
    std::vector<platform::WaitingListRow> rows;
    rows.reserve(records.size());
    for (const Delivery::WaitingRecord& record : records) {
        rows.push_back({record.number, record.target, record.row, record.received, record.reason,
                        record.text});
    }
    return rows;
}

}  // namespace

WaitingList::WaitingList(F_MAIN& form, Delivery& delivery, platform::WindowServices& window,
                         std::function<bool()> settingsOpen)
    : delivery_(delivery), window_(window), settingsOpen_(std::move(settingsOpen)) {
    form.AFF_DDE_WAITING.onClick.connect([this] { show(); });
}

void WaitingList::show() {
    const std::vector<Delivery::WaitingRecord> records = delivery_.waitingRecords();
    if (records.empty()) return;
    const platform::WaitingListChoice choice =
        window_.waitingListDialog(rowsOf(records), settingsOpen_());
    switch (choice.action) {
        case platform::WaitingListAction::TryNow:
            delivery_.tryNow();
            break;
        case platform::WaitingListAction::SetAside:
            setAside(choice.numbers);
            break;
        case platform::WaitingListAction::Close:
            break;
    }
}

// The settings may have closed while the dialog was open: the password is checked again.
void WaitingList::setAside(const std::vector<std::uint64_t>& numbers) {
    if (numbers.empty() || !settingsOpen_()) return;
    if (delivery_.setAside(numbers)) return;
    const std::size_t count = numbers.size();
    const std::string what = count == 1 ? "The record" : "The " + counted(count, "", "records");
    window_.messageBox(what + " could not be set aside: the set-aside file cannot be written. " +
                           plural(count, "It keeps", "They keep") + " waiting.",
                       "", platform::MessageButtons::Ok, platform::MessageIcon::Critical);
}

}  // namespace orvo::excel
