#pragma once
// Files, named by Windows paths ("C:\Folder\File.ext"); each platform maps them onto its
// own file system. Names compare without regard to case, as on Windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform {

// A file that this copy of the program holds for itself while it runs: no other copy can
// hold it meanwhile, and the hold ends with the process, also when it is killed. It is
// created readable by its owner only and never opened through a symbolic link.
class HeldFile {
  public:
    virtual ~HeldFile() = default;

    // Up to `count` bytes from `offset`; empty at the end; nullopt when reading fails.
    virtual std::optional<std::string> read(std::uint64_t offset, std::size_t count) = 0;
    // Adds the bytes at the end, all or nothing: a write that fails or is cut short (a full
    // disk) is cut back off, so the file never ends in a torn piece. Not flushed to disk.
    virtual bool append(std::string_view bytes) = 0;
    // Makes every byte written so far durable on the disk.
    virtual bool sync() = 0;
    // Empties the file in place.
    virtual bool clear() = 0;
    // Replaces the content atomically and durably: after a crash the file holds the old
    // content or the new one, whole. The file stays held.
    virtual bool replace(std::string_view content) = 0;
    virtual std::uint64_t size() const = 0;
    // The bytes its file system still has for this user; nullopt when the system cannot tell.
    virtual std::optional<std::uint64_t> spaceLeft() const = 0;
    // Why the last operation that failed did, in the system's words.
    virtual std::string lastError() const = 0;
};

class Files {
  public:
    virtual ~Files() = default;

    // True when an ordinary file (not a folder) exists at the path.
    virtual bool fileExists(const std::string& path) const = 0;
    // Ordinary files are those a folder listing shows: no folders, no hidden or system files.
    // Whether the folder holds at least one; the listing stops at the first. nullopt when
    // the folder cannot be listed.
    virtual std::optional<bool> holdsOrdinaryFiles(const std::string& folder) const = 0;
    // The ordinary file in `folder` whose name matches `name` without regard to case, as
    // the folder spells it: the file of exactly that name when there is one, found with one
    // look-up; else the first match in name order. nullopt when there is none.
    virtual std::optional<std::string> findOrdinaryFile(const std::string& folder,
                                                        const std::string& name) const = 0;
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
    // Holds the file (created when missing) for this copy; nullptr when another copy holds
    // it, or it cannot be opened (a symbolic link, no access, no folder).
    virtual std::unique_ptr<HeldFile> holdFile(const std::string& path) = 0;
};

}  // namespace orvo::platform
