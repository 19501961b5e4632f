/*
 * Works out the path of the data folder from the configured value, the environment or the account
 * entry, in that order; it creates nothing on disk.
 */
#include "platform/storage/UserDataDir.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::storage {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no fixed limit, so 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user gives 0 with found left null, hence both checks. pw_dir points into buffer,
    // so the returned path is a copy.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

}  // namespace

std::optional<fs::path> user_data_dir(const char* xdg_data_home, const char* home) {
    // An empty or relative value is passed over as if unset.
    if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute()) {
        return fs::path(xdg_data_home) / "delvora";
    }
    std::optional<fs::path> home_dir;
    if (home != nullptr && home[0] != '\0') {
        home_dir = fs::path(home);
    } else {
        home_dir = account_home();
    }
    if (!home_dir) {
        return std::nullopt;
    }
    return *home_dir / ".local" / "share" / "delvora";
}

std::optional<fs::path> resolve_data_dir(const fs::path& configured) {
    if (!configured.empty()) {
        return configured;
    }
    return user_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace platform::storage
