#include "config/row_position_file.h"

#include "config/text_lines.h"

namespace orvo::config {

RowPositionFile::RowPositionFile(F_MAIN& form, platform::Files& files)
    : form_(form), files_(files) {
    form_.INP_CUR_ROW.onChange.connect([this] { write(); });
}

std::string RowPositionFile::fileName() const {
    const std::string& name = form_.INP_EXCEL_NAME.tag();
    if (name.size() < 4) return "C:\\PalisadeHostDDE.POS";
    return form_.INP_EXCEL_PATH.tag() + name.substr(0, name.size() - 4) + ".POS";
}

void RowPositionFile::read() {
    std::string row = "1";
    if (const auto text = files_.readFile(fileName())) {
        const auto lines = splitLines(*text);
        if (!lines.empty()) row = lines.front();
    }
    // When this changes the field, its change handling writes the value just read back.
    form_.INP_CUR_ROW.setText(row);
}

void RowPositionFile::write() {
    // One small write in place, after every record. A program killed mid-write leaves
    // the old row or the new one as the first line, which is all that the read takes.
    files_.overwriteFile(fileName(), form_.INP_CUR_ROW.text() + "\r\n");
}

}  // namespace orvo::config
