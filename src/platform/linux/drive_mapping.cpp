#include "platform/linux/drive_mapping.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/text.h"

namespace orvo::platform {

namespace fs = std::filesystem;

std::string localSpelling(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The names of the path, with "." dropped and ".." taking away the name before it.
std::vector<std::string> names(std::string_view path, bool rooted) {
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
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found) return exact;
    std::optional<std::string> found;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        std::string candidate = entry.path().filename().string();
        if (equalsNoCase(candidate, name) && (!found || candidate < *found))
            found = std::move(candidate);
    }
    if (!found) return std::nullopt;
    return folder / *found;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

fs::path driveRoot() {
    if (std::string root = environment("ORVO_DRIVE_ROOT"); !root.empty()) return root;
    std::string data = environment("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') data = environment("HOME") + "/.local/share";
    return fs::path(data) / "orvo-dde-excel";
}

fs::path mapWindowsPath(std::string_view windowsPath, const fs::path& root) {
    const std::string path = localSpelling(windowsPath);
    std::string_view rest = path;
    fs::path mapped;
    bool rooted = true;
    const bool hasDrive =
        rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (hasDrive) {
        mapped = root / (std::string("drive_") + lowerAscii(rest[0]));
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest.front())) {
        mapped = "/";
    } else {
        rooted = false;
    }
    bool exists = true;  // once a name is missing, the names below it are taken as given
    for (const std::string& name : names(rest, rooted)) {
        std::optional<fs::path> child = exists ? existingChildNoCase(mapped, name) : std::nullopt;
        exists = child.has_value();
        mapped = exists ? *std::move(child) : mapped / name;
    }
    return mapped;
}

}  // namespace orvo::platform
