/*
 * Holds a file for this process: a companion <path>.lock opened without sharing makes a second
 * hold fail, while the data file stays open for reading and writing. Win32HeldFile keeps the
 * file's size itself, appends at that size and cuts a failed append back to it, and replaces the
 * content through <path>.new and a move. Failing operations keep the system's message text for
 * lastError.
 */
#include "platform/win32/win32_held_file.h"

#include <windows.h>

#include <algorithm>

namespace orvo::platform::win32 {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        // The old handle is closed before the new one is taken.
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }
    // Gives up the handle without closing it, so ownership can pass to Win32HeldFile.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

std::string systemMessage(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    // A failing FormatMessageA gives length 0, hence the error number instead; a trailing period
    // and line ends are cut, so "Access is denied.\r\n" becomes "Access is denied".
    std::string message(text, length);
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

bool seek(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            // A write of 0 bytes is reported as a full disk, so lastError has a message for it.
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

HANDLE openShared(const std::string& path) {
    // Others may read or delete the file while it is held, but not write to it.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Win32HeldFile final : public HeldFile {
  public:
    Win32HeldFile(std::string path, HANDLE lock, HANDLE file)
        : path_(std::move(path)), lock_(lock), file_(file) {
        LARGE_INTEGER size{};
        // When the size cannot be read, size_ stays 0.
        if (GetFileSizeEx(file, &size)) size_ = static_cast<std::uint64_t>(size.QuadPart);
    }

    std::optional<std::string> read(std::uint64_t offset, std::size_t count) override {
        // The buffer shrinks to the bytes read: fewer near the end of the file, none past it.
        std::string bytes(count, '\0');
        DWORD got = 0;
        if (!seek(file_.get(), offset) ||
            !ReadFile(file_.get(), bytes.data(), static_cast<DWORD>(count), &got, nullptr))
            return failed<std::optional<std::string>>(std::nullopt);
        bytes.resize(got);
        return bytes;
    }

    bool append(std::string_view bytes) override {
        // Seeks to size_ each time, since reads move the file pointer.
        if (seek(file_.get(), size_) && writeAll(file_.get(), bytes)) {
            size_ += bytes.size();
            return true;
        }
        // The write's error is kept over the truncation, so failed reports it and not the
        // truncation's.
        const DWORD error = GetLastError();
        // Nothing torn stays behind: the file ends where it ended before.
        if (seek(file_.get(), size_)) SetEndOfFile(file_.get());
        SetLastError(error);
        return failed(false);
    }

    // failed records the message and yields false.
    bool sync() override { return FlushFileBuffers(file_.get()) != 0 || failed(false); }

    bool clear() override {
        if (!seek(file_.get(), 0) || !SetEndOfFile(file_.get())) return failed(false);
        size_ = 0;
        return true;
    }

    bool replace(std::string_view content) override {
        const std::string temp = path_ + ".new";
        {
            // Created anew each time, unshared, beside the held file.
            Handle fresh(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!fresh.valid()) return failed(false);
            if (!writeAll(fresh.get(), content) || !FlushFileBuffers(fresh.get())) {
                const DWORD error = GetLastError();
                // Closed before deleting, since a file open without delete sharing cannot be
                // deleted.
                fresh.reset();
                DeleteFileA(temp.c_str());
                SetLastError(error);
                return failed(false);
            }
        }
        // A file open here cannot be replaced (Wine refuses it, and Windows before the
        // POSIX rename does too); the lock file keeps the hold meanwhile.
        file_.reset();
        const bool moved = MoveFileExA(temp.c_str(), path_.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        // Taken before DeleteFileA and openShared can change it.
        const DWORD error = GetLastError();
        if (!moved) DeleteFileA(temp.c_str());
        // Reopened whether the move worked or not, so the hold keeps a data handle: the new file
        // on success, the old one on failure.
        file_.reset(openShared(path_));
        if (!moved || !file_.valid()) {
            SetLastError(moved ? GetLastError() : error);
            return failed(false);
        }
        size_ = content.size();
        return true;
    }

    std::uint64_t size() const override { return size_; }
    std::optional<std::uint64_t> spaceLeft() const override {
        const std::string::size_type slash = path_.find_last_of("\\/");
        // Free space is asked of the file's folder; a bare name uses the current folder.
        const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
        ULARGE_INTEGER available{};
        if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
        return available.QuadPart;
    }
    std::string lastError() const override { return lastError_; }

  private:
    template <typename T>
    T failed(T result) {
        lastError_ = systemMessage(GetLastError());
        return result;
    }

    std::string path_;
    Handle lock_;
    Handle file_;
    std::uint64_t size_ = 0;
    std::string lastError_;
};

}  // namespace

std::unique_ptr<HeldFile> holdWin32File(const std::string& path) {
    // A folder is no file to hold: no lock file is left beside it.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    // No sharing: a second opening fails while this process keeps the lock file open.
    Handle lock(CreateFileA((path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A second hold of the same path fails here while this lock file is open.
    if (!lock.valid()) return nullptr;
    Handle file(openShared(path));
    // Returning here closes the lock through its destructor.
    if (!file.valid()) return nullptr;
    // Released so that only Win32HeldFile owns and closes both handles.
    return std::make_unique<Win32HeldFile>(path, lock.release(), file.release());
}

}  // namespace orvo::platform::win32
