#include "platform/time_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvo::platform::time_log {
namespace {

// A large buffer keeps the notes off the disk while records flow.
constexpr std::size_t kBufferBytes = std::size_t{8} << 20;

class Log {
  public:
    Log() {
        const char* path = std::getenv("ORVO_TIME_LOG");
        if (path == nullptr || *path == '\0') return;
        file_ = std::fopen(path, "w");
        if (file_ == nullptr) return;
        buffer_.resize(kBufferBytes);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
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
        std::fprintf(file_, "%s %lld %.*s\n", event, static_cast<long long>(ns.count()),
                     static_cast<int>(text.size()), text.data());
    }

  private:
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
};

Log& log() {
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
    if (on()) log().note("poke", data.substr(0, data.find('\t')));
}

}  // namespace orvo::platform::time_log
