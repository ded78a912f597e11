#pragma once
// Files on Linux, named by Windows paths. Drive letter X: is the folder
// <drive root>/drive_x; a path without a drive is absolute from "/" when it starts with
// "\" and relative to the current folder otherwise. "\" and "/" both separate components,
// and components that exist are matched without regard to case, as Windows does. Names are
// 8-bit (Latin-1) on the program's side and UTF-8 on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace orvo::platform {

// $ORVO_DRIVE_ROOT; else $XDG_DATA_HOME/orvo-dde-excel; else ~/.local/share/orvo-dde-excel.
std::filesystem::path driveRootFromEnvironment();

class LinuxFiles : public Files {
  public:
    LinuxFiles();
    explicit LinuxFiles(std::filesystem::path driveRoot);

    bool fileExists(const std::string& path) const override;
    std::optional<std::vector<std::string>> ordinaryFiles(const std::string& folder) const override;
    bool createFolder(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool replaceFile(const std::string& path, std::string_view content) override;

    // The Linux path of a Windows path.
    std::filesystem::path nativePath(std::string_view windowsPath) const;
    // The Windows form of a Linux path, as the file dialog returns it: "C:\..." inside a
    // drive folder, "\home\me\x" elsewhere.
    std::string windowsPath(const std::filesystem::path& nativePath) const;

    const std::filesystem::path& driveRoot() const { return root_; }

  private:
    struct Mapped {
        std::filesystem::path path;
        std::filesystem::path driveFolder;  // empty for a path without a drive
    };
    Mapped map(std::string_view windowsPath) const;
    // Drive folders stand for drives that always exist: made when first written to.
    static void makeDriveFolder(const Mapped& mapped);

    std::filesystem::path root_;
    unsigned tempCounter_ = 0;
};

}  // namespace orvo::platform
