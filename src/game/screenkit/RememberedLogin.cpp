/*
 * Reads, writes and erases the remembered login across two separate stores: preferences for the
 * e-mail and its flag, protected storage for the password. Either service may be null, and a
 * failed password operation is logged and not passed on to the caller.
 */
#include "game/screenkit/RememberedLogin.h"

#include <optional>

#include "game/models/GameLog.h"
#include "platform/Services.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/SecretStore.h"

namespace game {
namespace {

// The one place where the game goes on without the protected storage. The error names the store
// and why it failed, never the secret.
void go_on_without(std::string_view what, const std::string& error) {
    GameLog::LogWarning("the remembered password could not be " + std::string(what) + ": " + error);
}

}  // namespace

std::string remembered_password(platform::Services& services) {
    if (services.secrets == nullptr) {
        return {};
    }
    // There are two levels here: the result tells whether the read worked, the optional inside it
    // whether a password is kept.
    platform::Result<std::optional<std::string>> read = services.secrets->get(kSavedPassword);
    if (!read.ok()) {
        go_on_without("read", read.error());
        return {};
    }
    return read->value_or("");
}

void update_remembered_password(platform::Services& services, bool remembered,
                                std::string_view password) {
    if (services.secrets == nullptr) {
        return;
    }
    // When not remembered, the password argument is ignored and the stored entry is erased.
    platform::Result<> updated = remembered ? services.secrets->set(kSavedPassword, password)
                                            : services.secrets->erase(kSavedPassword);
    if (!updated.ok()) {
        go_on_without(remembered ? "stored" : "erased", updated.error());
    }
}

// The two stores are handled independently, so missing preferences do not keep the password from
// being erased. The flag is set to 0, not deleted.
void forget_remembered_login(platform::Services& services) {
    if (services.preferences != nullptr) {
        services.preferences->delete_key(kSavedEmail);
        services.preferences->set_int(kUserDataSaved, 0);
        (void)services.preferences->save();
    }
    update_remembered_password(services, /*remembered=*/false, {});
}

}  // namespace game
