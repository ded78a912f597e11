#include "platform/linux/linux_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/text.h"
#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/linux_held_file.h"
#include "platform/windows_path.h"

namespace orvo::platform::linux {
namespace fs = std::filesystem;
namespace {

bool writeAllAt(int fd, std::string_view content) {
    for (off_t at = 0; !content.empty();) {
        const ssize_t written = ::pwrite(fd, content.data(), content.size(), at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
        at += written;
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A regular file whose name does not start with "." (hidden); false for anything missing.
bool isOrdinary(const fs::directory_entry& entry) {
    std::error_code error;
    const std::string name = entry.path().filename().string();
    return !name.empty() && name.front() != '.' && entry.is_regular_file(error);
}

// Whether a local (UTF-8) name may spell `wantedUpper` (upper-case Windows-1252) without
// regard to case: each of its characters takes one to three bytes, and an ASCII first
// letter must be there in either case.
bool mayNameTheSame(std::string_view local, std::string_view wantedUpper) {
    if (local.size() < wantedUpper.size() || local.size() > 3 * wantedUpper.size()) return false;
    const auto first = static_cast<unsigned char>(wantedUpper.front());
    if (first >= 0x80) return true;
    const auto spelled = static_cast<unsigned char>(local.front());
    return spelled == first || (first >= 'A' && first <= 'Z' && spelled == first + ('a' - 'A'));
}

// Files may hold records and passwords: only their owner reads them. A link where the
// file should be is never followed, so that a link planted in a shared folder cannot send
// a write elsewhere.
constexpr mode_t kFileMode = 0600;
constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kFolderMode = 0700;

}  // namespace

LinuxFiles::LinuxFiles() : LinuxFiles(linux::driveRoot()) {}

LinuxFiles::LinuxFiles(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> LinuxFiles::nativePath(std::string_view windowsPath) const {
    return mapWindowsPath(windowsPath, root_);
}

std::string LinuxFiles::windowsPath(const fs::path& local) const {
    return windowsPathOf(local, root_);
}

// Each missing level is made its owner's alone, as the folders below it are: the drive
// holds the settings, the journal and the row files.
void LinuxFiles::makeDriveFolder(std::string_view windowsPath) const {
    const fs::path drive = driveFolder(windowsPath, root_);
    if (drive.empty() || drive != driveFolder("C:", root_)) return;
    fs::path level;
    for (const fs::path& name : drive) {
        level /= name;
        if (::mkdir(level.c_str(), kFolderMode) != 0 && errno != EEXIST) return;
    }
}

bool LinuxFiles::fileExists(const std::string& path) const {
    const auto native = nativePath(path);
    std::error_code error;
    return native && fs::is_regular_file(*native, error);
}

std::optional<bool> LinuxFiles::holdsOrdinaryFiles(const std::string& folder) const {
    const auto native = nativePath(folder);
    if (!native) return std::nullopt;
    std::error_code error;
    fs::directory_iterator entries(*native, error);
    if (error) return std::nullopt;
    for (const auto& entry : entries) {
        if (isOrdinary(entry)) return true;
    }
    return false;
}

std::optional<std::string> LinuxFiles::findOrdinaryFile(const std::string& folder,
                                                        const std::string& name) const {
    const auto native = nativePath(folder);
    if (!native || !isValidWindowsPath(name) || name.find_first_of("\\/") != std::string::npos)
        return std::nullopt;
    const fs::path& local = *native;
    std::error_code error;
    if (isOrdinary(fs::directory_entry(local / localSpelling(name), error))) return name;
    // Only a name that differs in case from the folder's spelling costs a listing, read
    // without a copy of each name: most names are told apart by their length or their
    // first letter before they are converted.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(local.c_str()), ::closedir);
    if (!listing || name.empty()) return std::nullopt;
    const std::string wanted = toUpper(name);
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view spelled = entry->d_name;
        if (!mayNameTheSame(spelled, wanted)) continue;
        std::string candidate = programSpelling(spelled);
        if (toUpper(candidate) == wanted && (!found || candidate < *found) &&
            isOrdinary(fs::directory_entry(local / spelled, error)))
            found = std::move(candidate);
    }
    return found;
}

bool LinuxFiles::createFolder(const std::string& path) {
    const auto native = nativePath(path);
    if (!native) return false;
    makeDriveFolder(path);
    return ::mkdir(native->c_str(), kFolderMode) == 0;
}

bool LinuxFiles::removeFile(const std::string& path) {
    const auto native = nativePath(path);
    std::error_code error;
    return native && fs::is_regular_file(*native, error) && fs::remove(*native, error);
}

// Never through a link at the file's place, nor from anything but an ordinary file: a
// file in a folder that others may write to is read as the data it holds, never as the
// content of a file that a planted link points at. O_NONBLOCK keeps a planted pipe from
// holding the open.
std::optional<std::string> LinuxFiles::readFile(const std::string& path) const {
    const auto native = nativePath(path);
    if (!native) return std::nullopt;
    const FileDescriptor fd(::open(native->c_str(), kReadFlags));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool LinuxFiles::replaceFile(const std::string& path, std::string_view content) {
    const auto native = nativePath(path);
    if (!native) return false;
    makeDriveFolder(path);
    const fs::path& target = *native;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return false;

    // A hidden temporary file beside the target, so that the rename stays in one file system.
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target.parent_path() /
               ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(++tempCounter_));
        fd = ::open(temp.c_str(), kWriteFlags | O_EXCL, kFileMode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool written = writeAll(fd, content);
    // A replaced file keeps its permissions; a new one is its owner's alone.
    if (written && replacing) written = ::fchmod(fd, old.st_mode & 07777) == 0;
    written = written && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (written && ::rename(temp.c_str(), target.c_str()) == 0) {
        syncFolder(target.parent_path());
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

// In place, without a temporary file and without fsync: this runs after every record,
// where a rename over the old file (ext4 starts writing the new one out at once) and a
// flush to the disk would each cost far more than the write itself.
bool LinuxFiles::overwriteFile(const std::string& path, std::string_view content) {
    std::optional<off_t> oldSize = keptFileSize(path);
    if (!oldSize) oldSize = keepOpen(path);
    const auto newSize = static_cast<off_t>(content.size());
    const int fd = overwritten_.fd.get();
    const bool written = oldSize && writeAllAt(fd, content) &&
                         (*oldSize <= newSize || ::ftruncate(fd, newSize) == 0);
    if (!written) overwritten_ = {};
    return written;
}

std::optional<off_t> LinuxFiles::keptFileSize(const std::string& path) const {
    if (overwritten_.fd.get() < 0 || overwritten_.path != path) return std::nullopt;
    // Removed, replaced, or a link put in its place: the path names another file now.
    struct stat status {};
    if (::lstat(overwritten_.native.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_dev != overwritten_.device || status.st_ino != overwritten_.inode)
        return std::nullopt;
    return status.st_size;
}

std::optional<off_t> LinuxFiles::keepOpen(const std::string& path) {
    overwritten_ = {};
    const auto native = nativePath(path);
    if (!native) return std::nullopt;
    makeDriveFolder(path);
    FileDescriptor fd(::open(native->c_str(), kWriteFlags, kFileMode));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    overwritten_.path = path;
    overwritten_.native = *native;
    overwritten_.fd = std::move(fd);
    overwritten_.device = status.st_dev;
    overwritten_.inode = status.st_ino;
    return status.st_size;
}

bool LinuxFiles::appendFile(const std::string& path, std::string_view content) {
    const auto native = nativePath(path);
    if (!native) return false;
    makeDriveFolder(path);
    const int fd = ::open(native->c_str(), kWriteFlags | O_APPEND, kFileMode);
    if (fd < 0) return false;
    const bool written = writeAll(fd, content);
    return (::close(fd) == 0) && written;
}

std::unique_ptr<HeldFile> LinuxFiles::holdFile(const std::string& path) {
    const auto native = nativePath(path);
    if (!native) return nullptr;
    makeDriveFolder(path);
    return holdLinuxFile(*native);
}

}  // namespace orvo::platform::linux
