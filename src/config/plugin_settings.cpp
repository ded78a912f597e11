#include "config/plugin_settings.h"

#include "config/text_lines.h"
#include "core/text.h"

namespace orvo::config {
namespace {

constexpr int kLanguageOther = 5;

// Value forms of the number lines.
std::string checkStateLine(const CheckBox& box) {
    return " " + std::to_string(box.value()) + " ";
}
std::string optionLine(const OptionGroup& group) {
    return " " + std::to_string(group.selected());
}

// A check state other than 0, 1 or 2 leaves the box as it was.
void setCheckState(CheckBox& box, std::string_view line) {
    const auto state = wholeValueOf(line);
    if (state >= 0 && state <= 2) box.setValue(static_cast<int>(state));
}

// An index outside the group leaves the selection as it was.
void setOption(OptionGroup& group, std::string_view line) {
    const auto index = wholeValueOf(line);
    if (index >= 0 && index < static_cast<std::int64_t>(group.captions.size())) {
        group.select(static_cast<int>(index));
    }
}

}  // namespace

PluginSettings::PluginSettings(F_MAIN& form, platform::Files& files, RowPositionFile& rowPosition)
    : form_(form), files_(files), rowPosition_(rowPosition) {
    form_.B_SAVE_CFG.onClick.connect([this] { save(); });
}

std::string PluginSettings::configFolder() const {
    return "C:\\Glimmerstation.CFG" + form_.AFF_INSTANCE.caption();
}

std::string PluginSettings::settingsFile() const {
    return configFolder() + "\\" + kSettingsFileName;
}

std::string PluginSettings::fileText() const {
    const std::string lines[] = {
        form_.INP_EXCEL_PATH.text(),
        form_.INP_EXCEL_NAME.text(),
        form_.INP_EXCEL_SHEET.text(),
        form_.INP_MIN_ROW.text(),
        form_.INP_MAX_ROW.text(),
        form_.INP_THE_COL.text(),
        checkStateLine(form_.SW_ADD_DATE),
        checkStateLine(form_.SW_ADD_TIME),
        form_.INP_IP_TCP.text(),
        form_.INP_IP_PORT.text(),
        optionLine(form_.SW_LANGUE),
        form_.AFF_LANGUAGE_Other_Col.caption(),
        form_.AFF_LANGUAGE_Other_Row.caption(),
        checkStateLine(form_.SW_RESET_ON_CONNECT),
        checkStateLine(form_.SW_NO_DATA),
        form_.INP_MACRO.text(),
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void PluginSettings::save() {
    // The folder usually exists already; then this fails harmlessly.
    files_.createFolder(configFolder());
    // One atomic replace: a program killed mid-save leaves the old file or the new one.
    files_.replaceFile(settingsFile(), fileText());
}

void PluginSettings::LOAD_CFG() {
    const std::string path = settingsFile();
    if (files_.fileExists(path)) {
        // A file that cannot be read changes no field.
        if (const auto text = files_.readFile(path)) setFields(splitLines(*text));
        // With option 5 selected, its change handling asks for empty language words and
        // saves; it runs here, once the whole file has been read.
        if (form_.SW_LANGUE.isSelected(kLanguageOther)) {
            form_.SW_LANGUE.onClick.emit(kLanguageOther);
        }
    }
    rowPosition_.read();
}

void PluginSettings::setFields(const std::vector<std::string>& lines) {
    // Lines 1 to 10 that are missing keep their field's value; lines 11 to 16 that are
    // missing give their defaults.
    auto lineOr = [&](std::size_t number, std::string_view missing) -> std::string {
        return number <= lines.size() ? lines[number - 1] : std::string(missing);
    };
    auto setText = [&](TextBox& box, std::size_t number) {
        if (number <= lines.size()) box.setText(lines[number - 1]);
    };
    auto setState = [&](CheckBox& box, std::size_t number) {
        if (number <= lines.size()) setCheckState(box, lines[number - 1]);
    };
    setText(form_.INP_EXCEL_PATH, 1);
    setText(form_.INP_EXCEL_NAME, 2);
    setText(form_.INP_EXCEL_SHEET, 3);
    setText(form_.INP_MIN_ROW, 4);
    setText(form_.INP_MAX_ROW, 5);
    setText(form_.INP_THE_COL, 6);
    setState(form_.SW_ADD_DATE, 7);
    setState(form_.SW_ADD_TIME, 8);
    setText(form_.INP_IP_TCP, 9);
    setText(form_.INP_IP_PORT, 10);
    setOption(form_.SW_LANGUE, lineOr(11, "0"));
    form_.AFF_LANGUAGE_Other_Col.setCaption(lineOr(12, ""));
    form_.AFF_LANGUAGE_Other_Row.setCaption(lineOr(13, ""));
    setCheckState(form_.SW_RESET_ON_CONNECT, lineOr(14, "0"));
    setCheckState(form_.SW_NO_DATA, lineOr(15, "0"));
    form_.INP_MACRO.setText(lineOr(16, ""));
}

}  // namespace orvo::config
