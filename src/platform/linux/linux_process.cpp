#include "platform/linux/linux_process.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

namespace orvo::platform {

namespace {
std::string joinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}
}  // namespace

LinuxProcess::LinuxProcess(int argc, const char* const* argv, std::string lockPath)
    : commandLine_(joinArguments(argc, argv)),
      lock_(std::move(lockPath)),
      anotherCopyAtStart_(lock_.join()) {}

void LinuxProcess::endNow(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

std::tm LinuxProcess::localTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

void LinuxProcess::reportLine(std::string_view line) {
    std::fprintf(stderr, "orvo-dde-excel: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace orvo::platform
