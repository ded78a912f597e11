#include "platform/linux/linux_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/text.h"

namespace orvo::platform {
namespace fs = std::filesystem;
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string utf8FromLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// Characters beyond Latin-1, and bytes that are not UTF-8, become "?" as in an ANSI name.
std::string latin1FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        unsigned codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        if (!valid) length = 1;
        out.push_back(valid && codePoint <= 0xFF ? static_cast<char>(codePoint) : '?');
        i += length;
    }
    return out;
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

// The name on disk of the entry of `folder` that is `name` without regard to case; the
// exact name first, else the first in sorted order.
std::optional<std::string> existingName(const fs::path& folder, const std::string& name) {
    std::error_code error;
    const std::string exact = utf8FromLatin1(name);
    if (fs::exists(fs::symlink_status(folder / exact, error))) return exact;
    std::optional<std::string> found;
    const std::string wanted = toUpper(name);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string candidate = entry.path().filename().string();
        if (toUpper(latin1FromUtf8(candidate)) == wanted && (!found || candidate < *found))
            found = candidate;
    }
    return found;
}

fs::path normalised(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

fs::path driveRootFromEnvironment() {
    if (const char* root = std::getenv("ORVO_DRIVE_ROOT"); root != nullptr && *root != '\0') {
        return root;
    }
    // A relative XDG_DATA_HOME is invalid and ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path dataHome =
        (data != nullptr && data[0] == '/') ? fs::path(data) : homeFolder() / ".local/share";
    return dataHome / "orvo-dde-excel";
}

LinuxFiles::LinuxFiles() : LinuxFiles(driveRootFromEnvironment()) {}

LinuxFiles::LinuxFiles(fs::path driveRoot) : root_(std::move(driveRoot)) {}

LinuxFiles::Mapped LinuxFiles::map(std::string_view windowsPath) const {
    Mapped mapped;
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':') {
        const char letter = static_cast<char>(rest[0] | 0x20);
        mapped.driveFolder = root_ / (std::string("drive_") + letter);
        mapped.path = mapped.driveFolder;
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest[0])) {
        mapped.path = "/";
    } else {
        std::error_code error;
        mapped.path = fs::current_path(error);
        if (error) mapped.path = ".";
    }

    // Components resolved as Windows does: "." dropped, ".." never above the drive's root.
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const std::string component(rest.substr(start, end - start));
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }

    bool matching = true;  // no need to look further once a component is missing
    for (const std::string& component : components) {
        std::optional<std::string> onDisk =
            matching ? existingName(mapped.path, component) : std::nullopt;
        matching = onDisk.has_value();
        mapped.path /= onDisk ? *onDisk : utf8FromLatin1(component);
    }
    return mapped;
}

void LinuxFiles::makeDriveFolder(const Mapped& mapped) {
    if (mapped.driveFolder.empty()) return;
    std::error_code error;
    fs::create_directories(mapped.driveFolder, error);
}

fs::path LinuxFiles::nativePath(std::string_view windowsPath) const {
    return map(windowsPath).path;
}

std::string LinuxFiles::windowsPath(const fs::path& nativePath) const {
    const fs::path path = normalised(nativePath);
    const fs::path relative = path.lexically_relative(normalised(root_));
    const std::string first = relative.empty() ? std::string() : relative.begin()->string();
    const bool inDrive =
        first.size() == 7 && first.rfind("drive_", 0) == 0 && first[6] >= 'a' && first[6] <= 'z';

    std::string windows =
        inDrive ? std::string(1, static_cast<char>(first[6] - 'a' + 'A')) + ":\\" : "\\";
    const fs::path rest = inDrive ? relative.lexically_relative(first) : path.relative_path();
    const char* separator = "";
    for (const fs::path& part : rest) {
        if (part.empty() || part == ".") continue;
        windows += separator + latin1FromUtf8(part.string());
        separator = "\\";
    }
    return windows;
}

bool LinuxFiles::fileExists(const std::string& path) const {
    std::error_code error;
    return fs::is_regular_file(nativePath(path), error);
}

std::optional<std::vector<std::string>> LinuxFiles::ordinaryFiles(const std::string& folder) const {
    std::error_code error;
    fs::directory_iterator entries(nativePath(folder), error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code entryError;
        if (name.front() != '.' && entry.is_regular_file(entryError)) {
            names.push_back(latin1FromUtf8(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool LinuxFiles::createFolder(const std::string& path) {
    const Mapped mapped = map(path);
    makeDriveFolder(mapped);
    std::error_code error;
    return fs::create_directory(mapped.path, error);
}

bool LinuxFiles::removeFile(const std::string& path) {
    const fs::path native = nativePath(path);
    std::error_code error;
    return fs::is_regular_file(native, error) && fs::remove(native, error);
}

std::optional<std::string> LinuxFiles::readFile(const std::string& path) const {
    const fs::path native = nativePath(path);
    std::error_code error;
    if (!fs::is_regular_file(native, error)) return std::nullopt;
    std::ifstream in(native, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

bool LinuxFiles::replaceFile(const std::string& path, std::string_view content) {
    const Mapped mapped = map(path);
    makeDriveFolder(mapped);
    const fs::path& target = mapped.path;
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
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool written = writeAll(fd, content);
    // A replaced file keeps its permissions; a new one gets those of the user's umask.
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

}  // namespace orvo::platform
