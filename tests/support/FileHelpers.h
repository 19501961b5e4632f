#pragma once

// Small probes of files and folders for the tests that write them.

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform::testing {

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The permission bits (0777 part) of a file.
inline unsigned mode_of(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

// Sets a permissive umask while it lives, so that any mode the code does not set itself would show.
class PermissiveUmask {
  public:
    PermissiveUmask() : saved_(::umask(0)) {}
    ~PermissiveUmask() { ::umask(saved_); }
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;

  private:
    mode_t saved_;
};

// Names of the entries of dir whose names start with prefix.
inline std::vector<std::string> entries_starting_with(const std::filesystem::path& dir,
                                                      const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace platform::testing
