/*
 * Writes, reads and sets aside files meant for one user, on POSIX calls that fix modes and flags
 * at the moment of opening. A write goes through a temporary file and a rename; a read checks the
 * open descriptor before taking bytes from it. FdGuard closes descriptors on the early ways out,
 * and describe() turns errno into text. Failures go back to the caller, except that of the last
 * folder flush, which is dropped.
 */
#include "platform/storage/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <spdlog/spdlog.h>

namespace platform::storage {
namespace {

namespace fs = std::filesystem;

std::string describe(std::string_view what, const fs::path& path, int error_number) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error_number);
}

// Closes the descriptor when it goes out of scope, unless released.
class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool close() {
        // Forgets the number before closing. Linux releases it even when close fails, and a second
        // close from the destructor could hit a descriptor that another thread has opened since.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// write() may take fewer bytes than asked: if it takes 4096 of 10000, the loop goes on with the
// other 5904. EINTR means nothing was written, so the same call is repeated.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A bare name such as "a.json" has an empty parent, which open() cannot use; "." names the same
// folder.
fs::path folder_of(const fs::path& path) {
    fs::path dir = path.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

std::string utc_stamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

Result<> ensure_private_directory(const fs::path& dir) {
    if (dir.empty()) {
        return {};
    }
    fs::path partial;
    // Builds the path one part at a time: "/a/b" tries "/", "/a" and "/a/b". EEXIST also comes
    // back for a plain file, so the stat below decides whether the end is a folder.
    for (const fs::path& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail(describe("cannot create the folder", partial, errno));
        }
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail("not a folder: " + dir.string());
    }
    return {};
}

Result<bool> tighten_private_directory(const fs::path& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail("not a folder: " + dir.string());
    }
    // 077 covers the group and other bits: 0750 leaves 050 and is reset, 0700 leaves 0 and is
    // kept.
    if ((info.st_mode & 077) == 0) {
        return false;
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        return fail(describe("cannot restrict the permissions of", dir, errno));
    }
    spdlog::warn("storage: the folder {} was open to others (mode {:o}); set to 0700", dir.string(),
                 info.st_mode & 0777);
    return true;
}

Result<> write_private_file(const fs::path& path, std::string_view contents) {
    const fs::path dir = folder_of(path);
    if (Result<> made = ensure_private_directory(dir); !made.ok()) {
        return made;
    }
    std::string temporary = path.string() + ".tmp-XXXXXX";
    // mkostemp writes the chosen name over the X's, so from here on temporary names the real file
    // that rename and unlink need.
    FdGuard fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(describe("cannot create a temporary file beside", path, errno));
    }
    auto give_up = [&](std::string_view what) {
        // Saved first, as unlink may overwrite errno.
        int saved = errno;
        ::unlink(temporary.c_str());
        return fail(describe(what, temporary, saved));
    };
    if (!write_all(fd.get(), contents)) {
        return give_up("cannot write");
    }
    // Must come before the rename, or a crash could leave the new name on a file whose data never
    // reached the disk.
    if (::fsync(fd.get()) != 0) {
        return give_up("cannot flush");
    }
    if (!fd.close()) {
        return give_up("cannot close");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return give_up("cannot rename over " + path.string() + " from");
    }
    // The rename itself lives in the folder; flush it too so the new name survives a crash.
    FdGuard folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new contents are already in place under path, so a failure here does not fail the write.
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return {};
}

Result<std::optional<FileContents>> read_private_file(const fs::path& path, std::size_t max_bytes) {
    // O_NONBLOCK keeps the open from waiting for a writer when path is a FIFO, which the type
    // check then refuses. O_NOFOLLOW makes a symbolic link at path an open error.
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return std::optional<FileContents>{};
        }
        return fail(describe("cannot open", path, errno));
    }
    struct stat info {};
    // fstat asks about the file already open, so the checks and the reads concern the same file
    // even if path is renamed meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail("not a regular file: " + path.string());
    }
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        return fail("too large (" + std::to_string(info.st_size) + " bytes): " + path.string());
    }
    FileContents contents;
    if ((info.st_mode & 077) != 0) {
        if (::fchmod(fd.get(), 0600) != 0) {
            return fail(describe("cannot restrict the permissions of", path, errno));
        }
        contents.permissions_tightened = true;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(describe("cannot read", path, errno));
        }
        if (n == 0) {
            break;
        }
        contents.text.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<FileContents>{std::move(contents)};
}

fs::path move_aside_corrupt(const fs::path& path) {
    const std::string base = path.string() + ".corrupt-" + utc_stamp();
    // Up to 99 names are tried. EEXIST alone moves on to the next; another error ends the search.
    for (int attempt = 1; attempt < 100; ++attempt) {
        fs::path target =
            attempt == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
        // RENAME_NOREPLACE: never overwrite an earlier corrupt copy.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

}  // namespace platform::storage
