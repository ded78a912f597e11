#pragma once
// Files on Linux, named by Windows paths. Drive letter X: is the folder
// <drive root>/drive_x, mapped as drive_mapping.h says. New files are their owner's alone
// (0600), new folders too (0700); reads and writes never follow a link at the file's place.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/linux/file_descriptor.h"

namespace orvo::platform::linux {

class LinuxFiles : public Files {
  public:
    LinuxFiles();  // drives under driveRoot()
    explicit LinuxFiles(std::filesystem::path root);

    bool fileExists(const std::string& path) const override;
    // Hidden files are those whose name starts with ".".
    std::optional<bool> holdsOrdinaryFiles(const std::string& folder) const override;
    std::optional<std::string> findOrdinaryFile(const std::string& folder,
                                                const std::string& name) const override;
    bool createFolder(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool replaceFile(const std::string& path, std::string_view content) override;
    bool overwriteFile(const std::string& path, std::string_view content) override;
    bool appendFile(const std::string& path, std::string_view content) override;
    std::unique_ptr<HeldFile> holdFile(const std::string& path) override;

    // The Linux path of a Windows path; nullopt for a text that names no file (a NUL or
    // another byte that cannot be in a Windows path), which every operation refuses.
    std::optional<std::filesystem::path> nativePath(std::string_view windowsPath) const;
    // The Windows form of a Linux path, as the file dialog returns it: "C:\..." inside a
    // drive folder, "\home\me\x" elsewhere.
    std::string windowsPath(const std::filesystem::path& local) const;

    const std::filesystem::path& driveRoot() const { return root_; }

  private:
    // Drive C:, which Windows always has, is made when first written to. Any other drive
    // exists only when its folder does: writing there makes no folder.
    void makeDriveFolder(std::string_view windowsPath) const;

    // The file last overwritten stays open for the next overwrite of the same path (the
    // row position, rewritten after every record): one look at its name shows that it is
    // still the file there, where mapping the path and opening it each time cost far more
    // than the write.
    struct OverwrittenFile {
        std::string path;  // as the caller spelled it
        std::filesystem::path native;
        FileDescriptor fd;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // The size of the kept file when it is still the one its path names.
    std::optional<off_t> keptFileSize(const std::string& path) const;
    // Opens the file of the path and keeps it; its size, nullopt when it cannot be opened.
    std::optional<off_t> keepOpen(const std::string& path);

    std::filesystem::path root_;
    unsigned tempCounter_ = 0;
    OverwrittenFile overwritten_;
};

}  // namespace orvo::platform::linux
