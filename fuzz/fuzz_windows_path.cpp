// The Windows path mapping on any text. Rules: a text that cannot be a Windows path (a
// NUL, a control byte, < > " | ? *, a ":" past the drive) maps to nothing; any other maps
// to an absolute local path without "." or ".." names, inside its drive folder when it
// names a drive; "/" and "\" separate alike; and the Windows form of the local path maps
// back to the same file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/drive_mapping.h"
#include "platform/windows_path.h"

namespace fs = std::filesystem;
using namespace orvo::platform;
using namespace orvo::platform::linux;

namespace {

// A root that does not exist: drive paths are mapped as given, without a listing.
const fs::path kRoot = "/nonexistent/orvo-fuzz-drives";

bool hasDotNames(const fs::path& path) {
    return std::any_of(path.begin(), path.end(),
                       [](const fs::path& name) { return name == "." || name == ".."; });
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const auto [inFolder, inPath] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return inFolder == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto mapped = mapWindowsPath(text, kRoot);
    if (!isValidWindowsPath(text)) {
        if (mapped) std::abort();
        return 0;
    }
    if (!mapped || !mapped->is_absolute() || hasDotNames(*mapped)) std::abort();
    if (mapped->native().find('\0') != std::string::npos) std::abort();
    if (const fs::path drive = driveFolder(text, kRoot);
        !drive.empty() && !isInside(*mapped, drive))
        std::abort();

    std::string backslashed = text;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    if (mapWindowsPath(backslashed, kRoot) != mapped) std::abort();

    // Back to the same file: links on the way (/sbin to /usr/sbin) may spell it otherwise.
    const auto back = mapWindowsPath(windowsPathOf(*mapped, kRoot), kRoot);
    std::error_code error;
    if (!back || fs::weakly_canonical(*back, error) != fs::weakly_canonical(*mapped, error))
        std::abort();
    return 0;
}
