#pragma once
// Windows paths mapped onto the local folder tree. Drive X: is the folder
// $ORVO_DRIVE_ROOT/drive_x (lower-case letter); ORVO_DRIVE_ROOT defaults to
// $XDG_DATA_HOME/orvo-dde-excel, that is ~/.local/share/orvo-dde-excel. A path without a
// drive ("\home\me") is absolute from "/". "\" and "/" both separate names; "." and ".."
// are resolved as Windows does (".." never climbs above the drive). Names that exist are
// matched without regard to case, as Windows matches them. Texts are the program's 8-bit
// texts (Windows-1252); the local names are UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::platform::linux {

// An 8-bit text (Windows-1252) as local file names and documents spell it: UTF-8.
std::string localSpelling(std::string_view text);
// A local (UTF-8) name as the program spells it: characters beyond Windows-1252, and bytes
// that are not UTF-8, become "?" as in an ANSI name.
std::string programSpelling(std::string_view local);

// $ORVO_DRIVE_ROOT; else $XDG_DATA_HOME/orvo-dde-excel; else ~/.local/share/orvo-dde-excel.
std::filesystem::path driveRoot();

// The drive folder of a path with a drive letter ("C:..." -> <root>/drive_c); empty without.
std::filesystem::path driveFolder(std::string_view windowsPath, const std::filesystem::path& root);

// The local path of `windowsPath`, with drives under `root`; nullopt for a text that
// cannot be a Windows path (isValidWindowsPath), which names no file.
std::optional<std::filesystem::path> mapWindowsPath(std::string_view windowsPath,
                                                    const std::filesystem::path& root);

// The local path of `windowsPath`, with drives under driveRoot().
inline std::optional<std::filesystem::path> mapWindowsPath(std::string_view windowsPath) {
    return mapWindowsPath(windowsPath, driveRoot());
}

// Whether `windowsFolder` maps onto the existing local folder `local`.
bool namesFolder(std::string_view windowsFolder, const std::filesystem::path& local);

// The Windows form of a local path: "C:\..." inside a drive folder of `root`, "\home\me\x"
// elsewhere.
std::string windowsPathOf(const std::filesystem::path& local, const std::filesystem::path& root);

}  // namespace orvo::platform::linux
