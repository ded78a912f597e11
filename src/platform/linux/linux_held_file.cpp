#include "platform/linux/linux_held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/linux/file_descriptor.h"

namespace orvo::platform::linux {
namespace fs = std::filesystem;
namespace {

// Owner only, never through a symbolic link, not inherited by programs started from here.
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerOnly = 0600;

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void report(const fs::path& path, const char* problem) {
    // Named by the program that reports it (glibc's short name of the running program).
    std::fprintf(stderr, "%s: %s: %s; it is not used.\n", program_invocation_short_name,
                 path.c_str(), problem);
    std::fflush(stderr);
}

// Opens the file for this copy alone to use: a plain file of this user, never through a
// link. Anything else in its place (a link or a pipe planted there, a file of another user)
// is said on standard error, so that records kept elsewhere or not at all never go unseen.
FileDescriptor openOwnFile(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), kOpenFlags, kOwnerOnly));
    if (fd.get() < 0) {
        report(path, errno == ELOOP ? "a symbolic link is in its place" : std::strerror(errno));
        return {};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        report(path, "not a plain file of this user");
        return {};
    }
    return fd;
}

class LinuxHeldFile final : public HeldFile {
  public:
    LinuxHeldFile(fs::path path, int lock, int fd) : path_(std::move(path)), lock_(lock), fd_(fd) {
        struct stat status {};
        if (::fstat(fd, &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
    }

    std::optional<std::string> read(std::uint64_t offset, std::size_t count) override {
        std::string bytes(count, '\0');
        ssize_t got;
        do {
            got = ::pread(fd_.get(), bytes.data(), count, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return failed<std::optional<std::string>>(std::nullopt);
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

    bool append(std::string_view bytes) override {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t written =
                ::pwrite(fd_.get(), rest.data(), rest.size(),
                         static_cast<off_t>(size_ + (bytes.size() - rest.size())));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                if (written == 0) errno = ENOSPC;
                const int error = errno;
                // Nothing torn stays behind: the file ends where it ended before.
                (void)::ftruncate(fd_.get(), static_cast<off_t>(size_));
                errno = error;
                return failed(false);
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        size_ += bytes.size();
        return true;
    }

    bool sync() override { return ::fdatasync(fd_.get()) == 0 || failed(false); }

    bool clear() override {
        if (::ftruncate(fd_.get(), 0) != 0) return failed(false);
        size_ = 0;
        return true;
    }

    bool replace(std::string_view content) override {
        const fs::path temp = path_.parent_path() / ("." + path_.filename().string() + ".new");
        FileDescriptor fresh(
            ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
        if (fresh.get() < 0 || !isRegularFile(fresh.get())) return failed(false);
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t written =
                ::write(fresh.get(), content.data() + done, content.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0 || ::fsync(fresh.get()) != 0) {
                if (written == 0) errno = ENOSPC;
                ::unlink(temp.c_str());
                return failed(false);
            }
            done += static_cast<std::size_t>(written);
        }
        if (::fsync(fresh.get()) != 0 || ::rename(temp.c_str(), path_.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            errno = error;
            return failed(false);
        }
        syncFolder();
        fd_.reset(fresh.release());
        size_ = content.size();
        return true;
    }

    std::uint64_t size() const override { return size_; }
    std::optional<std::uint64_t> spaceLeft() const override {
        struct statvfs fs {};
        if (::fstatvfs(fd_.get(), &fs) != 0) return std::nullopt;
        return std::uint64_t{fs.f_bavail} * fs.f_frsize;
    }
    std::string lastError() const override { return lastError_; }

  private:
    template <typename T>
    T failed(T result) {
        lastError_ = std::strerror(errno);
        return result;
    }

    void syncFolder() const {
        FileDescriptor folder(
            ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) ::fsync(folder.get());
    }

    fs::path path_;
    FileDescriptor lock_;
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
    std::string lastError_;
};

}  // namespace

std::unique_ptr<HeldFile> holdLinuxFile(const fs::path& path) {
    FileDescriptor lock = openOwnFile(path.string() + ".lock");
    if (lock.get() < 0) return nullptr;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Held by another copy: that copy uses the file, which is what the hold is for.
        if (errno != EWOULDBLOCK) report(path.string() + ".lock", std::strerror(errno));
        return nullptr;
    }
    FileDescriptor fd = openOwnFile(path);
    if (fd.get() < 0) return nullptr;
    return std::make_unique<LinuxHeldFile>(path, lock.release(), fd.release());
}

}  // namespace orvo::platform::linux
