#pragma once
// Reading the program's text files line by line.

#include <string>
#include <string_view>
#include <vector>

namespace orvo::config {

// The lines of a text, each without its line end. CR LF, a lone CR and a lone LF each end
// a line; a last line without a line end counts, an empty text has no lines.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace orvo::config
