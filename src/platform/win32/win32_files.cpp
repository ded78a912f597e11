/*
 * Implements the Files interface with the ANSI Win32 file calls; each method checks its path with
 * isValidWindowsPath first and gives false or nullopt on a refused path or a failing call. Whole
 * replacement writes a temporary file in the target's folder and moves it over the target,
 * overwriting and appending open the file itself, and holding a file is passed to holdWin32File.
 */
#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_held_file.h"
#include "platform/windows_path.h"

namespace orvo::platform::win32 {
namespace {

// An entry with any of these bits is not an ordinary file.
constexpr DWORD kNotOrdinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Closes a file handle when it goes out of scope.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // A handle already closed counts as closed; the handle is cleared so the destructor never
    // closes it twice, and writers fold the result into their success.
    bool close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// A folder's name with the separator its files are named after.
std::string inFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool writeAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // At most 1 MiB per call so the count fits a DWORD; partial writes continue with the rest,
        // and zero bytes written fails instead of looping forever.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    // The separator is kept: C:\a\b.txt gives C:\a\; a bare name gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool Win32Files::fileExists(const std::string& path) const {
    return isValidWindowsPath(path) && isFile(path);
}

std::optional<bool> Win32Files::holdsOrdinaryFiles(const std::string& folder) const {
    if (!isValidWindowsPath(folder)) return std::nullopt;
    WIN32_FIND_DATAA found{};
    // *.* matches every entry, . and .. too, which carry the folder bit and are passed over.
    const HANDLE search = FindFirstFileA((inFolder(folder) + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder with no match at all holds no files; any other failure leaves the answer
        // unknown.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;
        return std::nullopt;
    }
    bool holds = false;
    do {
        holds = (found.dwFileAttributes & kNotOrdinary) == 0;
    } while (!holds && FindNextFileA(search, &found));
    // With no ordinary file found, the loop ended on a failing FindNextFileA; only
    // ERROR_NO_MORE_FILES means the listing was complete.
    const bool complete = holds || GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    if (!complete) return std::nullopt;
    return holds;
}

// Windows finds a name without regard to case in one look-up.
std::optional<std::string> Win32Files::findOrdinaryFile(const std::string& folder,
                                                        const std::string& name) const {
    const std::string path = inFolder(folder) + name;
    // Wildcards would find other names; a NUL would cut this one.
    if (!isValidWindowsPath(path)) return std::nullopt;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(search);
    if ((found.dwFileAttributes & kNotOrdinary) != 0) return std::nullopt;
    // The name as stored on disk, in its own case.
    return std::string(found.cFileName);
}

bool Win32Files::createFolder(const std::string& path) {
    return isValidWindowsPath(path) && CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool Win32Files::removeFile(const std::string& path) {
    // Folders and missing paths are refused before deleting.
    return fileExists(path) && DeleteFileA(path.c_str()) != 0;
}

std::optional<std::string> Win32Files::readFile(const std::string& path) const {
    if (!isValidWindowsPath(path)) return std::nullopt;
    // The sharing flags let other processes keep the file open, even writing to it, while it is
    // read.
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    std::string content;
    char chunk[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) return std::nullopt;
        // A read of 0 bytes is the end of the file; an empty file gives an empty string.
        if (read == 0) return content;
        content.append(chunk, read);
    }
}

bool Win32Files::replaceFile(const std::string& path, std::string_view content) {
    if (!isValidWindowsPath(path)) return false;
    // A folder or a read-only file is not replaced: nothing is written.
    const DWORD old = GetFileAttributesA(path.c_str());
    if (old != INVALID_FILE_ATTRIBUTES &&
        (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return false;
    }

    // A name of its own beside the target, so that the move stays on one volume.
    std::string temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    // Up to 100 names, each made of the process id and this object's counter, such as
    // ~orvo-1234-1.tmp; CREATE_NEW fails on an existing name, the only error that moves on to the
    // next name.
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folderOf(path) + "~orvo-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++tempCounter_) + ".tmp";
        created = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    FileHandle file(created);
    // Reached when all 100 names already existed.
    if (!file.valid()) return false;

    bool written = writeAll(file.get(), content) && FlushFileBuffers(file.get());
    // The file is closed before the move, and a failed close fails the replacement too.
    written = file.close() && written;
    if (written && MoveFileExA(temp.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    DeleteFileA(temp.c_str());
    return false;
}

// In place, for the row position file written after every record: the new bytes over
// the start of the file, then the end of the file set after them.
bool Win32Files::overwriteFile(const std::string& path, std::string_view content) {
    if (!isValidWindowsPath(path)) return false;
    // OPEN_ALWAYS creates a missing file and leaves an existing one in place, with the pointer at
    // its start.
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // SetEndOfFile cuts what the old content had beyond the new: 10 old bytes under 6 new leave a
    // 6-byte file.
    bool written = writeAll(file.get(), content) && SetEndOfFile(file.get());
    written = file.close() && written;
    return written;
}

bool Win32Files::appendFile(const std::string& path, std::string_view content) {
    if (!isValidWindowsPath(path)) return false;
    // FILE_APPEND_DATA alone: every write goes to the end of the file.
    FileHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const bool written = writeAll(file.get(), content);
    return file.close() && written;
}

std::unique_ptr<HeldFile> Win32Files::holdFile(const std::string& path) {
    if (!isValidWindowsPath(path)) return nullptr;
    return holdWin32File(path);
}

}  // namespace orvo::platform::win32
