/*
 * Serves DDE calls against a fixed set of workbooks. A topic is resolved once to a workbook and
 * sheet, then cached by its upper-cased text. A poke needs both a resolved target and a readable
 * range before fill writes the cells and onChanged is raised. The System topic carries macro runs,
 * which are only reported and never executed, and [SAVE()], which writes every changed workbook.
 * The cached Target pointers point into workbooks_ and its sheet vectors, so neither may be
 * reallocated after construction.
 */
#include "spreadsheet.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "core/text.h"
#include "platform/linux/drive_mapping.h"

namespace orvo::standin {

namespace fs = std::filesystem;
using namespace spreadsheet_dde;

namespace {

// Control bytes shown as escapes, the rest as the terminal spells it.
std::string printable(std::string_view text) {
    return platform::linux::localSpelling(escapeControls(text));
}

}  // namespace

Spreadsheet::Spreadsheet(std::vector<Workbook> workbooks, SpreadsheetSettings settings,
                         std::ostream& out)
    : workbooks_(std::move(workbooks)), settings_(std::move(settings)), out_(out) {}

void Spreadsheet::report(const std::string& line) {
    // Flushing each line lets a process reading out_ see every report as soon as the call is
    // handled.
    out_ << line << '\n' << std::flush;
}

std::optional<Spreadsheet::Target> Spreadsheet::targetOf(const std::string& topic) {
    // Keying by upper case matches the case-insensitive comparisons in findTarget, so
    // "[book.xlsx]data" and "[BOOK.XLSX]DATA" share one entry.
    const std::string key = toUpper(topic);
    if (const auto known = targets_.find(key); known != targets_.end()) return known->second;
    // Only found targets are cached; an unknown topic is searched again on every call.
    const std::optional<Target> target = findTarget(topic);
    if (target) targets_.emplace(key, *target);  // the workbooks and their folders stay put
    return target;
}

std::optional<Spreadsheet::Target> Spreadsheet::findTarget(std::string_view topic) {
    const std::optional<WorkbookTopic> parts = workbookTopicOf(topic);
    if (!parts) return std::nullopt;
    const std::string name = platform::linux::localSpelling(parts->name);
    const std::string sheetName = platform::linux::localSpelling(parts->sheet);

    for (Workbook& workbook : workbooks_) {
        if (!equalsNoCase(workbook.path().filename().string(), name)) continue;
        // A folder in the topic must name the workbook's parent folder. Without one, the first
        // workbook in workbooks_ with a matching file name and sheet wins.
        if (!parts->folder.empty() &&
            !platform::linux::namesFolder(parts->folder, workbook.path().parent_path())) {
            continue;
        }
        for (Workbook::Sheet& sheet : workbook.sheets()) {
            if (equalsNoCase(sheet.name, sheetName)) return Target{&workbook, &sheet};
        }
    }
    return std::nullopt;
}

bool Spreadsheet::serves(const std::string& topic) {
    return isSystemTopic(topic) || targetOf(topic).has_value();
}

bool Spreadsheet::initiate(const std::string& topic) {
    return serves(topic);
}

bool Spreadsheet::poke(const std::string& topic, const std::string& item, const std::string& data) {
    // The System topic never names a workbook, so a poke to it is refused even when its item reads
    // as a range.
    const std::optional<Target> target = isSystemTopic(topic) ? std::nullopt : targetOf(topic);
    const std::optional<CellRange> range = rangeOf(item, settings_.notation);
    const bool accepted = target && range;
    if (settings_.verbose) {
        report("POKE " + printable(topic) + " " + printable(item) + " " + printable(data) +
               (accepted ? " accepted" : " refused"));
    }
    if (!accepted) return false;
    fill(*target, *range, data);
    // onChanged runs only after fill has written every cell, so a listener sees the finished
    // paste.
    if (onChanged) onChanged();
    return true;
}

void Spreadsheet::fill(const Target& target, const CellRange& range, const std::string& data) {
    // Each row that pastedRows yields goes to the next sheet row, and its cells go to consecutive
    // columns from firstColumn. For example, rows {a,b},{c} at first row 2, first column 3 set
    // (2,3)=a, (2,4)=b and (3,3)=c.
    int row = range.firstRow;
    for (const std::vector<std::string_view>& cells : pastedRows(data, range)) {
        int column = range.firstColumn;
        for (std::string_view value : cells)
            target.workbook->setCell(*target.sheet, row, column++, std::string(value));
        ++row;
    }
}

bool Spreadsheet::execute(const std::string& topic, const std::string& command) {
    if (!isSystemTopic(topic)) return false;
    // Macro commands are reported even when not verbose. A name is known when anyMacro is set or
    // it matches a configured name regardless of case; an unknown name returns false.
    if (const std::optional<std::string> macro = macroOf(command)) {
        const bool known =
            settings_.anyMacro ||
            std::any_of(settings_.macros.begin(), settings_.macros.end(),
                        [&](const std::string& name) { return equalsNoCase(name, *macro); });
        report("RUN " + printable(*macro) + (known ? "" : " (unknown macro, refused)"));
        return known;
    }
    // Only this exact text, in any case, saves; a variant with spaces falls through and is
    // refused.
    if (equalsNoCase(command, "[SAVE()]")) return saveChanged();
    if (settings_.verbose) report("EXECUTE " + printable(command) + " refused");
    return false;
}

bool Spreadsheet::saveChanged() {
    // Every changed workbook is tried even after one fails, so one unwritable path does not keep
    // the others unsaved. Unchanged workbooks are skipped, and errors go to stderr rather than
    // out_.
    bool saved = true;
    for (Workbook& workbook : workbooks_) {
        std::string error;
        if (workbook.changed() && !workbook.save(error)) {
            std::cerr << error << std::endl;
            saved = false;
        }
    }
    return saved;
}

}  // namespace orvo::standin
