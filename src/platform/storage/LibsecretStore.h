#pragma once

// Secrets in the desktop's secret service (GNOME Keyring, KWallet's service, KeePassXC…) through
// libsecret. Items carry the schema "org.delvora.Client" and one attribute, "key"; they are kept
// in the default collection, which the service encrypts at rest.

#include <memory>
#include <optional>
#include <string>

#include "platform/storage/SecretStore.h"

namespace platform::storage {

class LibsecretStore final : public SecretStore {
  public:
    // A store when DBUS_SESSION_BUS_ADDRESS is set and a secret service answers on that bus
    // (a session can be opened); nullptr otherwise.
    [[nodiscard]] static std::unique_ptr<LibsecretStore> connect();

    [[nodiscard]] Result<std::optional<std::string>> get(std::string_view key) override;
    [[nodiscard]] Result<> set(std::string_view key, std::string_view secret) override;
    [[nodiscard]] Result<> erase(std::string_view key) override;
    [[nodiscard]] std::string_view backend() const override { return "libsecret"; }

  private:
    LibsecretStore() = default;
};

}  // namespace platform::storage
