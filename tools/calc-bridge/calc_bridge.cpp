#include "calc_bridge.h"

#include <cctype>

namespace orvo::calc_bridge {

using namespace spreadsheet_dde;

bool isBasicName(std::string_view name) {
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (name.empty() || !letter(name.front()) || static_cast<unsigned char>(name.front()) > 0x7F)
        return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) > 0x7F || !(letter(c) || digit(c))) return false;
    }
    return true;
}

CalcBridge::CalcBridge(OfficeWorker& worker, Notation notation)
    : worker_(worker), notation_(notation) {}

namespace {

using platform::linux::DdeAnswer;

// The office's work of a request once the office is reached; `unreachable` answers it when
// the office cannot be reached, so the work was not started.
template <class Work>
OfficeWorker::Job whenReached(DdeAnswer unreachable, Work work) {
    return [unreachable, work = std::move(work)](Office& office) {
        if (!office.reach()) return unreachable;
        return platform::linux::acceptedOrRefused(work(office));
    };
}

// A call on a workbook topic that failed: refused while the sheet is open, else the topic
// has no conversation (the workbook was closed), which the client does not take as final.
DdeAnswer refusalOn(Office& office, const WorkbookTopic& workbook) {
    return office.hasSheet(workbook) ? DdeAnswer::Refused : DdeAnswer::NoConversation;
}

}  // namespace

void CalcBridge::initiate(const std::string& topic, Answer answer) {
    if (isSystemTopic(topic)) {
        return worker_.submit(whenReached(DdeAnswer::Refused, [](Office&) { return true; }),
                              std::move(answer));
    }
    std::optional<WorkbookTopic> workbook = workbookTopicOf(topic);
    if (!workbook) return answer(DdeAnswer::Refused);
    worker_.submit(
        whenReached(DdeAnswer::Refused, [workbook = std::move(*workbook)](
                                            Office& office) { return office.hasSheet(workbook); }),
        std::move(answer));
}

void CalcBridge::poke(const std::string& topic, const std::string& item, const std::string& data,
                      Answer answer) {
    std::optional<WorkbookTopic> workbook = workbookTopicOf(topic);
    if (!workbook) return answer(DdeAnswer::NoConversation);
    // An item in another notation is refused whatever the workbook: no sheet takes it.
    const std::optional<CellRange> range = rangeOf(item, notation_);
    if (!range) return answer(DdeAnswer::Refused);
    worker_.submit(
        [workbook = std::move(*workbook), range = *range, data](Office& office) {
            if (!office.reach()) return DdeAnswer::Busy;
            if (office.paste(workbook, range, data)) return DdeAnswer::Accepted;
            // A paste that failed because the office went away in it is "not taken":
            // pasting the same cells again is harmless.
            if (!office.reach()) return DdeAnswer::Busy;
            return refusalOn(office, workbook);
        },
        std::move(answer), data.size());
}

void CalcBridge::execute(const std::string& topic, const std::string& command, Answer answer) {
    if (!isSystemTopic(topic)) {
        // Macros run on the System topic only.
        std::optional<WorkbookTopic> workbook = workbookTopicOf(topic);
        if (!workbook) return answer(DdeAnswer::NoConversation);
        return worker_.submit(
            [workbook = std::move(*workbook)](Office& office) {
                return office.reach() ? refusalOn(office, workbook) : DdeAnswer::Busy;
            },
            std::move(answer));
    }
    std::optional<std::string> macro = macroOf(command);
    if (!macro || !isBasicName(*macro)) return answer(DdeAnswer::Refused);
    worker_.submit(
        whenReached(DdeAnswer::Busy,
                    [macro = std::move(*macro)](Office& office) { return office.runMacro(macro); }),
        std::move(answer), command.size());
}

}  // namespace orvo::calc_bridge
