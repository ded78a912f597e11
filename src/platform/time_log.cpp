/*
 * Holds a single log that is created on first use. It opens the file named by the environment
 * variable, if that is set, and on() reports whether the file is open. noteRead and notePoke each
 * test on() before building any text, so without a file a note costs only that test. Each note
 * becomes one line holding the event, the steady clock in nanoseconds and a short text.
 */
#include "platform/time_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvo::platform::time_log {
namespace {

constexpr std::size_t kLongestNote = 256;

class Log {
  public:
    Log() {
        const char* path = std::getenv("ORVO_TIME_LOG");
        // An unset or empty variable leaves file_ null, so on() stays false.
        if (path == nullptr || *path == '\0') return;
        // Mode "w" empties any file that is already there.
        file_ = std::fopen(path, "w");
        // Each note is written at once: the program may end by a signal, with no chance to
        // write what a buffer held.
        if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~Log() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    bool on() const { return file_ != nullptr; }

    void note(const char* event, std::string_view text) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        char line[kLongestNote];
        const int length = std::snprintf(line, sizeof line, "%s %lld %.*s\n", event,
                                         static_cast<long long>(ns.count()),
                                         static_cast<int>(text.size()), text.data());
        // snprintf returns the length the whole line would have had, so a longer line is cut to
        // the 255 bytes it wrote.
        if (length > 0) std::fwrite(line, 1, std::min<std::size_t>(length, sizeof line - 1), file_);
    }

  private:
    std::FILE* file_ = nullptr;
};

Log& log() {
    // Created on the first call; the destructor closes the file at exit.
    static Log instance;
    return instance;
}

}  // namespace

bool on() {
    return log().on();
}

void noteRead(std::size_t bytes) {
    if (on()) log().note("read", std::to_string(bytes));
}

void notePoke(std::string_view data) {
    // With no TAB, find gives npos and the whole data is noted.
    if (on()) log().note("poke", data.substr(0, data.find('\t')));
}

}  // namespace orvo::platform::time_log
