/*
 * Finds where LibreOffice's pipe for this user and a given name lies, and judges what sits there
 * before the bridge connects. officePipePath builds the path from the real user id and the name,
 * and refuses names that could leave the folder. checkOfficePipe then looks at that path without
 * following a link and sorts what it finds into Own, Missing or Refused, with a reason for the
 * last two.
 */
#include "office_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvo::calc_bridge {

std::optional<std::filesystem::path> officePipePath(std::string_view name) {
    // A '/' would lead into another folder, and a NUL would end the path early at the system call,
    // so either gives nullopt instead of a path.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The folder is chosen as LibreOffice's runtime chooses it.
    const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::filesystem::path(folder) /
           ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + std::string(name));
}

PipeCheck checkOfficePipe(const std::filesystem::path& path) {
    struct stat status {};
    // lstat, not stat, so a symbolic link is judged as the link itself and not as what it points
    // to.
    if (::lstat(path.c_str(), &status) != 0) {
        // errno is kept at once, before building strings can change it.
        const int error = errno;
        const std::string reason = std::strerror(error);
        if (error == ENOENT) return {PipeCheck::Verdict::Missing, "no pipe at " + path.string()};
        return {PipeCheck::Verdict::Refused, path.string() + " cannot be looked at: " + reason};
    }
    if (S_ISLNK(status.st_mode)) {
        return {PipeCheck::Verdict::Refused,
                path.string() + " is a symbolic link, not LibreOffice's own pipe"};
    }
    if (!S_ISSOCK(status.st_mode))
        return {PipeCheck::Verdict::Refused, path.string() + " is not a socket"};
    if (status.st_uid != ::geteuid()) {
        return {PipeCheck::Verdict::Refused, path.string() + " belongs to user " +
                                                 std::to_string(status.st_uid) + ", not to " +
                                                 std::to_string(::geteuid())};
    }
    // why stays empty only for Own.
    return {PipeCheck::Verdict::Own, {}};
}

}  // namespace orvo::calc_bridge
