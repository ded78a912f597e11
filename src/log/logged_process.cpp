/*
 * Sends each user or report line to the wrapped process, then appends it to the log.
 */
#include "log/logged_process.h"

namespace orvo::log {

void LoggedProcess::tellUser(const std::string& line) {
    process_.tellUser(line);
    log_.add(line);
}

void LoggedProcess::reportLine(std::string_view line) {
    process_.reportLine(line);
    log_.add(line);
}

}  // namespace orvo::log
