// A folder under the system temp dir that lives as long as the object; tests keep
// the store, logs and data files there.
#pragma once
#include <filesystem>
#include <string>

namespace zv::testing {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "zorvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The repository's root, for tests that read shipped assets.
std::filesystem::path SourceDir();

// The whole of a file, or "" when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

}  // namespace zv::testing
