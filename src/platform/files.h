#pragma once
// Files, named by Windows paths ("C:\Folder\File.ext"); each platform maps them onto its
// own file system. Names compare without regard to case, as on Windows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform {

class Files {
public:
    virtual ~Files() = default;

    // True when an ordinary file (not a folder) exists at the path.
    virtual bool fileExists(const std::string& path) const = 0;
    // Names of the ordinary files in a folder: no folders, no hidden or system files.
    // nullopt when the folder cannot be listed.
    virtual std::optional<std::vector<std::string>> ordinaryFiles(const std::string& folder) const = 0;
    // Creates one folder level; false when it cannot (also when it exists).
    virtual bool createFolder(const std::string& path) = 0;
    virtual bool removeFile(const std::string& path) = 0;
    // The whole content of a file; nullopt when it cannot be opened or read.
    virtual std::optional<std::string> readFile(const std::string& path) const = 0;
    // Replaces the file with exactly these bytes, atomically: a reader sees either the
    // old file or the new one, whole. False when nothing was written.
    virtual bool replaceFile(const std::string& path, std::string_view content) = 0;
    // Writes these bytes over the start of the file, creating it when missing, and cuts it
    // to their length: one small write in place, cheap enough for a file rewritten after
    // every record. A write cut short leaves the new bytes followed by the rest of the
    // old ones, which suits a one-line file whose reader takes the first line. False when
    // nothing was written.
    virtual bool overwriteFile(const std::string& path, std::string_view content) = 0;
    // Adds these bytes at the end of the file, creating it when missing, in one write that
    // reaches the system before the call returns: a program killed at any moment leaves
    // the file whole up to a torn end. False when nothing was written.
    virtual bool appendFile(const std::string& path, std::string_view content) = 0;
};

}  // namespace orvo::platform
