#pragma once

#include <filesystem>
#include <optional>

namespace platform::storage {

// The folder for the user's data: $XDG_DATA_HOME/delvora when that variable holds an absolute path,
// else $HOME/.local/share/delvora (the account's home folder when HOME is unset). nullopt when no
// home folder can be found. The arguments are the variables' values (null when unset).
[[nodiscard]] std::optional<std::filesystem::path> user_data_dir(const char* xdg_data_home,
                                                                 const char* home);

// The configured folder when it is not empty, else user_data_dir() from the process environment.
[[nodiscard]] std::optional<std::filesystem::path> resolve_data_dir(
    const std::filesystem::path& configured);

}  // namespace platform::storage
