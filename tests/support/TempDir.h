#pragma once

#include <filesystem>
#include <string_view>

namespace platform::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// The prefix names the folder, so that one left behind by a crashed run tells whose it was.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "delvora");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace platform::testing
