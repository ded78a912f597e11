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

void CalcBridge::initiate(const std::string& topic, Answer answer) {
    if (isSystemTopic(topic)) return answer(platform::linux::DdeAnswer::Accepted);
    std::optional<WorkbookTopic> workbook = workbookTopicOf(topic);
    if (!workbook) return answer(platform::linux::DdeAnswer::Refused);
    worker_.submit(
        [workbook = std::move(*workbook)](Office& office) { return office.hasSheet(workbook); },
        std::move(answer));
}

void CalcBridge::poke(const std::string& topic, const std::string& item, const std::string& data,
                      Answer answer) {
    std::optional<WorkbookTopic> workbook = workbookTopicOf(topic);
    const std::optional<CellRange> range = rangeOf(item, notation_);
    if (!workbook || !range) return answer(platform::linux::DdeAnswer::Refused);
    worker_.submit([workbook = std::move(*workbook), range = *range,
                    data](Office& office) { return office.paste(workbook, range, data); },
                   std::move(answer));
}

void CalcBridge::execute(const std::string& topic, const std::string& command, Answer answer) {
    std::optional<std::string> macro = macroOf(command);
    if (!isSystemTopic(topic) || !macro || !isBasicName(*macro))
        return answer(platform::linux::DdeAnswer::Refused);
    worker_.submit([macro = std::move(*macro)](Office& office) { return office.runMacro(macro); },
                   std::move(answer));
}

}  // namespace orvo::calc_bridge
