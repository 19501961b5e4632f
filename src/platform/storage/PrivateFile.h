#pragma once

// Files that belong to the user alone (preferences, secrets, device identifiers).
//
// Every file written here has mode 0600 from the moment it exists: it is created under a temporary
// name in the same folder by mkostemp (which creates with 0600), filled, flushed to disk with
// fsync, and renamed over the old file, and then the folder itself is flushed. A crash leaves
// either the old file or the new one, never half of one. Folders created here get mode 0700.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform::storage {

// What read_private_file() found in a file that exists.
struct FileContents {
    std::string text;
    bool permissions_tightened = false;  // the file was readable by others and was set to 0600
};

// Creates the folder and any missing parents with mode 0700; existing folders are left alone.
[[nodiscard]] Result<> ensure_private_directory(const std::filesystem::path& dir);

// Sets an existing folder that group or others may use back to 0700, with a log line; true when
// it did. A folder already private is left alone.
[[nodiscard]] Result<bool> tighten_private_directory(const std::filesystem::path& dir);

// The largest file read_private_file() reads: every private file is a few kilobytes, and one far
// larger is refused by its size before any of it is read.
inline constexpr std::size_t kMaxPrivateFileBytes = 4 * 1024 * 1024;

// Replaces path with contents atomically (see above), creating its folder when missing.
[[nodiscard]] Result<> write_private_file(const std::filesystem::path& path,
                                          std::string_view contents);

// Reads a regular file without following a symbolic link at path. A file that group or others
// may read or write is set back to 0600 first. Nothing (nullopt) when there is no file at path;
// an error for a file larger than max_bytes, before it is read.
[[nodiscard]] Result<std::optional<FileContents>> read_private_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxPrivateFileBytes);

// Renames a file that could not be understood to "<name>.corrupt-<UTC time>" (with "-2", "-3"…
// when that name is taken) so that nothing is lost and a fresh file can start. Returns the new
// path, or an empty path when the rename failed.
[[nodiscard]] std::filesystem::path move_aside_corrupt(const std::filesystem::path& path);

}  // namespace platform::storage
