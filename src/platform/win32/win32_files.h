#pragma once
// Files on Windows: the program's Windows paths are native paths and are used as they are,
// after isValidWindowsPath: a text that names no file is refused.

#include "platform/files.h"

namespace orvo::platform::win32 {

class Win32Files final : public Files {
  public:
    bool fileExists(const std::string& path) const override;
    // Files only: no folders, no hidden or system files.
    std::optional<bool> holdsOrdinaryFiles(const std::string& folder) const override;
    std::optional<std::string> findOrdinaryFile(const std::string& folder,
                                                const std::string& name) const override;
    bool createFolder(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    // A temporary file beside the target, flushed to disk, then moved over the target in
    // one step (MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH).
    bool replaceFile(const std::string& path, std::string_view content) override;
    bool overwriteFile(const std::string& path, std::string_view content) override;
    bool appendFile(const std::string& path, std::string_view content) override;
    std::unique_ptr<HeldFile> holdFile(const std::string& path) override;

  private:
    unsigned tempCounter_ = 0;
};

}  // namespace orvo::platform::win32
