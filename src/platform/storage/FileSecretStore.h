#pragma once

// Secrets in one JSON object ({"key": "secret"}) in a file of mode 0600, rewritten atomically on
// every change (PrivateFile.h): the file is never readable by others, not even while it is being
// written. A file found readable by others is set back to 0600 with a warning. This backend keeps
// secrets from other users of the machine, not from the user's own programs; the keyring backend
// is preferred where there is one.
//
// A file that is not such an object is moved aside as "<file>.corrupt-<time>" (still 0600) with a
// warning, and the store starts empty. The file is read again for every call, so two stores on one
// file see each other's changes.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/storage/SecretStore.h"

namespace platform::storage {

class FileSecretStore final : public SecretStore {
  public:
    explicit FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {}

    [[nodiscard]] Result<std::optional<std::string>> get(std::string_view key) override;
    [[nodiscard]] Result<> set(std::string_view key, std::string_view secret) override;
    [[nodiscard]] Result<> erase(std::string_view key) override;
    [[nodiscard]] std::string_view backend() const override { return "file"; }

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

  private:
    using Secrets = std::map<std::string, std::string, std::less<>>;
    // The stored secrets; an error when the file exists but cannot be read or moved aside (it is
    // left untouched then).
    [[nodiscard]] Result<Secrets> load();
    [[nodiscard]] Result<> store(const Secrets& secrets);

    std::filesystem::path file_;
};

}  // namespace platform::storage
