#pragma once

// Protected storage for secrets (the remembered password) by key.
//
// Two backends: the desktop's secret service over the session bus (libsecret: the keyring
// encrypts at rest and unlocks with the login), and, where no such service answers, a file in the
// data folder that only the user may read (FileSecretStore.h). make_secret_store() picks the first
// that works. A call that fails answers an Error fit for the log, which never holds the secret; the
// backends do not log failures themselves, the caller that goes on without the secret does. Secret
// values are never logged by any backend.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform::storage {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // The secret stored under key; nothing (nullopt) when none is stored, an error when the
    // store cannot be read.
    [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
    // Stores secret under key, replacing an earlier one.
    [[nodiscard]] virtual Result<> set(std::string_view key, std::string_view secret) = 0;
    // Removes key; succeeds when the key is absent afterwards, also when it was never stored.
    [[nodiscard]] virtual Result<> erase(std::string_view key) = 0;
    // "libsecret" or "file", for diagnostics.
    [[nodiscard]] virtual std::string_view backend() const = 0;
};

// The file of the file backend inside the data folder.
inline constexpr std::string_view kSecretFileName = "secrets.json";

// The session's secret service when the session bus offers one, else the file
// data_dir / kSecretFileName.
[[nodiscard]] std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& data_dir);

}  // namespace platform::storage
