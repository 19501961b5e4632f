/*
 * Chooses where secrets live: connect() is tried first, and a null answer, whatever its reason,
 * leads to the file store.
 */
#include "platform/storage/SecretStore.h"

#include <spdlog/spdlog.h>

#include "platform/storage/FileSecretStore.h"
#include "platform/storage/LibsecretStore.h"

namespace platform::storage {

std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& data_dir) {
    // connect() waits for the service, so this call can block.
    if (std::unique_ptr<LibsecretStore> keyring = LibsecretStore::connect()) {
        spdlog::info("secrets are kept by the session's secret service");
        return keyring;
    }
    std::filesystem::path file = data_dir / kSecretFileName;
    spdlog::info("no secret service on the session bus; secrets are kept in {}", file.string());
    return std::make_unique<FileSecretStore>(std::move(file));
}

}  // namespace platform::storage
