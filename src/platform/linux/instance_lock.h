#pragma once
// Which copies of the program run for this user: every running copy holds a shared lock
// on one lock file. The kernel drops the lock when a copy ends, also when it crashes, so
// a lock is never left behind.

#include <string>

namespace orvo::platform::linux {

class InstanceLock {
  public:
    // $XDG_RUNTIME_DIR/orvo-dde-excel.lock, or /tmp/orvo-dde-excel-<uid>.lock without it.
    static std::string defaultPath();

    explicit InstanceLock(std::string path) : path_(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Joins the running copies. True when another copy held the lock at that moment. A
    // lock file that cannot be used (not a plain file of this user, a symbolic link, no
    // access) is reported on standard error and counts as no other copy.
    bool join();
    bool joined() const { return fd_ >= 0; }

  private:
    bool openLockFile();

    std::string path_;
    int fd_ = -1;
};

}  // namespace orvo::platform::linux
