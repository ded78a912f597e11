#include "log/log.h"

#include <cstdio>
#include <utility>

#include "core/windows1252.h"

namespace orvo::log {

std::string timeStamp(const std::tm& time) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    return out;
}

Log::Log(platform::Files& files, Clock clock, TextFormat format, Limits limits)
    : files_(files), clock_(std::move(clock)), format_(format), limits_(limits) {}

void Log::add(std::string_view text) {
    std::string stamped = line(text);
    if (!path_.empty()) return write(stamped);
    if (waiting_.size() < limits_.waitingLines) {
        waiting_.push_back(std::move(stamped));
    } else {
        ++droppedWaiting_;
    }
}

void Log::openIn(const std::string& folder) {
    path_ = folder + "\\" + kLogFileName;
    // The settings are saved there at start-up, which makes the folder; this is for a
    // start-up that could not.
    files_.createFolder(folder);
    if (const auto content = files_.readFile(path_)) size_ = content->size();
    for (; !waiting_.empty(); waiting_.pop_front()) write(waiting_.front());
    if (droppedWaiting_ > 0) {
        write(line(std::to_string(std::exchange(droppedWaiting_, 0)) +
                   " more lines said during start-up were not kept."));
    }
}

std::string Log::line(std::string_view text) const {
    std::string body = oneLine(text.substr(0, limits_.textBytes));
    if (text.size() > limits_.textBytes) body += "...";
    if (format_.utf8) body = utf8FromWindows1252(body);
    return timeStamp(clock_()) + ' ' + body + format_.lineEnd;
}

void Log::write(const std::string& line) {
    // The line that failed last time has its one more try, before this one to keep the
    // order; while writes keep failing, each line costs one write.
    if (!retry_.empty()) {
        const bool written = append(retry_);
        retry_.clear();
        if (!written) {
            ++lost_;
            retry_ = line;
            return;
        }
    }
    if (lost_ > 0) {
        if (!append(this->line(std::to_string(lost_) +
                               " lines before this one could not be written."))) {
            retry_ = line;
            return;
        }
        lost_ = 0;
    }
    if (append(line)) {
        failing_ = false;
        return;
    }
    retry_ = line;
    if (!std::exchange(failing_, true) && onWriteFailing) onWriteFailing(path_);
}

bool Log::append(const std::string& bytes) {
    if (size_ > 0 && size_ + bytes.size() > limits_.fileBytes && !rotate()) return false;
    if (!files_.appendFile(path_, bytes)) return false;
    size_ += bytes.size();
    return true;
}

// Oldest first, each file takes the place of the next; the oldest is overwritten. The
// current file is emptied even when it could not be kept: the log stays bounded.
bool Log::rotate() {
    for (int number = limits_.files - 1; number >= 1; --number) {
        if (const auto content = files_.readFile(rotatedPath(number - 1))) {
            files_.replaceFile(rotatedPath(number), *content);
        }
    }
    if (!files_.removeFile(path_) && !files_.overwriteFile(path_, {})) return false;
    size_ = 0;
    return true;
}

std::string Log::rotatedPath(int number) const {
    return number == 0 ? path_ : path_ + "." + std::to_string(number);
}

}  // namespace orvo::log
