#include "platform/linux/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvo::platform::linux {

namespace {

void report(const std::string& path, const char* problem) {
    // Named by the program that reports it (glibc's short name of the running program).
    std::fprintf(stderr, "%s: lock file %s: %s; the single-copy check is skipped.\n",
                 program_invocation_short_name, path.c_str(), problem);
}

int lockRetryingOnSignal(int fd, int operation) {
    int result;
    do result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

std::string InstanceLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/orvo-dde-excel.lock";
    return "/tmp/orvo-dde-excel-" + std::to_string(::geteuid()) + ".lock";
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::openLockFile() {
    // O_NOFOLLOW: in a shared folder such as /tmp, a link planted by someone else must not
    // make us create or lock another file. O_CLOEXEC: programs started from here must not
    // inherit the lock and keep it after we end.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
        report(path_, std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        report(path_, "not a plain file owned by this user");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool InstanceLock::join() {
    if (fd_ >= 0 || !openLockFile()) return false;
    // Only a copy that runs alone gets the exclusive lock; it then shares it like the others.
    // Two copies starting together cannot both see themselves alone.
    const bool alone = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!alone && errno != EWOULDBLOCK) {
        report(path_, std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    lockRetryingOnSignal(fd_, LOCK_SH);
    return !alone;
}

}  // namespace orvo::platform::linux
