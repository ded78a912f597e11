/*
 * Maps Windows paths onto the local folder tree and back. mapWindowsPath checks the text, spells
 * it in UTF-8, picks a base (a drive folder, "/", or the current folder), splits the rest into
 * names with "." and ".." resolved, and walks down them, matching each existing name without
 * regard to case until one is missing. windowsPathOf normalises the local path and the root, takes
 * a first name of the form drive_x as drive X:, and rebuilds the rest with backslashes in
 * Windows-1252.
 */
#include "platform/linux/drive_mapping.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "core/windows1252.h"
#include "platform/windows_path.h"

namespace orvo::platform::linux {

namespace fs = std::filesystem;

std::string localSpelling(std::string_view text) {
    return utf8FromWindows1252(text);
}

std::string programSpelling(std::string_view local) {
    // Characters outside Windows-1252 become '?'.
    return windows1252FromUtf8(local, '?');
}

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one are treated alike.
    return value ? value : "";
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The names of the path, with "." dropped and ".." taking away the name before it.
std::vector<std::string> names(std::string_view path, bool rooted) {
    // For example, "a/./b/../c" gives {"a","c"}, and "../x" gives {"..","x"} when not rooted but
    // {"x"} when rooted.
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) ++i;
        std::size_t end = i;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view name = path.substr(i, end - i);
        i = end;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // A ".." left at the end is not popped, so relative climbs add up: "../../x" keeps
            // both.
            if (!result.empty() && result.back() != "..") {
                result.pop_back();
            } else if (!rooted) {
                result.emplace_back(name);  // a relative path may climb; the root cannot
            }
            continue;
        }
        result.emplace_back(name);
    }
    return result;
}

// `name` inside the existing `folder`: the entry of that name when there is one, else
// the first entry (in name order) that differs only in case; nullopt when neither exists.
std::optional<fs::path> existingChildNoCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    const fs::path exact = folder / name;
    // symlink_status counts a dangling link as present; an exact name wins even when other
    // spellings of it exist.
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found) return exact;
    std::optional<std::string> found;
    // Both sides go through programSpelling and toUpper, so names are compared as the program's
    // 8-bit texts.
    const std::string wanted = toUpper(programSpelling(name));
    for (const fs::directory_entry& entry :
         fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        std::string candidate = entry.path().filename().string();
        // The smallest matching name is taken, so the result does not depend on directory order.
        if (toUpper(programSpelling(candidate)) == wanted && (!found || candidate < *found))
            found = std::move(candidate);
    }
    if (!found) return std::nullopt;
    return folder / *found;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

fs::path homeFolder() {
    // HOME first, then the password database, then "/".
    if (std::string home = environment("HOME"); !home.empty()) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

fs::path normalised(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    // weakly_canonical resolves the existing part of the path; if it fails, the absolute path is
    // normalised lexically.
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

fs::path driveRoot() {
    // The variable is used as given, even when relative.
    if (std::string root = environment("ORVO_DRIVE_ROOT"); !root.empty()) return root;
    // A relative XDG_DATA_HOME is invalid and ignored.
    const std::string data = environment("XDG_DATA_HOME");
    const fs::path dataHome =
        (!data.empty() && data.front() == '/') ? fs::path(data) : homeFolder() / ".local/share";
    return dataHome / "orvo-dde-excel";
}

fs::path driveFolder(std::string_view windowsPath, const fs::path& root) {
    if (!hasDrive(windowsPath)) return {};
    // "D:\x" gives <root>/drive_d.
    return root / (std::string("drive_") + lowerAscii(windowsPath[0]));
}

std::optional<fs::path> mapWindowsPath(std::string_view windowsPath, const fs::path& root) {
    if (!isValidWindowsPath(windowsPath)) return std::nullopt;
    const std::string path = localSpelling(windowsPath);
    std::string_view rest = path;
    fs::path mapped;
    bool rooted = true;
    if (hasDrive(rest)) {
        mapped = driveFolder(rest, root);
        // Only "C:" is dropped, so "C:x" and "C:\x" both start at the drive folder.
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest.front())) {
        mapped = "/";
    } else {
        // Relative to the current folder, as on Windows.
        std::error_code error;
        mapped = fs::current_path(error);
        // Without a current folder the base stays empty and unrooted, so a leading ".." is kept
        // and lookups list ".".
        rooted = !error;
    }
    bool exists = true;  // once a name is missing, the names below it are taken as given
    for (const std::string& name : names(rest, rooted)) {
        // Once a name is missing, no further folders are listed.
        std::optional<fs::path> child = exists ? existingChildNoCase(mapped, name) : std::nullopt;
        exists = child.has_value();
        mapped = exists ? *std::move(child) : mapped / name;
    }
    return mapped;
}

bool namesFolder(std::string_view windowsFolder, const fs::path& local) {
    const auto mapped = mapWindowsPath(windowsFolder);
    std::error_code error;
    // The error_code form of equivalent returns false when either path is missing.
    return mapped && fs::equivalent(*mapped, local, error);
}

std::string windowsPathOf(const fs::path& local, const fs::path& root) {
    const fs::path path = normalised(local);
    const fs::path relative = path.lexically_relative(normalised(root));
    const std::string first = relative.empty() ? std::string() : relative.begin()->string();
    // Only an exact "drive_" plus one lower-case letter counts as a drive folder.
    const bool inDrive =
        first.size() == 7 && first.rfind("drive_", 0) == 0 && first[6] >= 'a' && first[6] <= 'z';

    std::string windows =
        inDrive ? std::string(1, static_cast<char>(first[6] - 'a' + 'A')) + ":\\" : "\\";
    // Outside a drive, relative_path drops the leading "/": "/home/me/x" gives "\home\me\x";
    // inside one, "drive_c/a/b" gives "C:\a\b".
    const fs::path rest = inDrive ? relative.lexically_relative(first) : path.relative_path();
    const char* separator = "";
    for (const fs::path& part : rest) {
        // A trailing separator leaves an empty last part, which is skipped.
        if (part.empty() || part == ".") continue;
        windows += separator + programSpelling(part.string());
        separator = "\\";
    }
    return windows;
}

}  // namespace orvo::platform::linux
