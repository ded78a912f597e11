#pragma once
// A drive root of its own in the temporary folder ($TMPDIR), removed at the end: the
// benchmarks on the real Linux files work there.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orvo::bench {

class TempDrive {
  public:
    explicit TempDrive(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempDrive() { std::filesystem::remove_all(root_); }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

}  // namespace orvo::bench
