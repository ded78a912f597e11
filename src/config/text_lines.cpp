/*
 * Splits a text at each CR, LF or CR LF; the loop stops at the text's end, so a trailing line end
 * adds no empty line.
 */
#include "config/text_lines.h"

namespace orvo::config {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A lone CR ends one line each: "a\r\r\nb" gives "a", "", "b".
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

}  // namespace orvo::config
