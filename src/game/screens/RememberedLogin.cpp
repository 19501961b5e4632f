/*
 * Clears the preferences and the secret store independently, so one missing service does not keep
 * the other from being cleared; the saved flag is set to 0 rather than deleted.
 */
#include "game/screens/RememberedLogin.h"

#include "game/models/GameLog.h"
#include "platform/Services.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/SecretStore.h"

namespace game {

void forget_remembered_login(platform::Services& services) {
    if (services.preferences != nullptr) {
        services.preferences->delete_key(kSavedEmail);
        services.preferences->set_int(kUserDataSaved, 0);
        (void)services.preferences->save();
    }
    if (services.secrets != nullptr && !services.secrets->erase(kSavedPassword)) {
        GameLog::LogWarning("the remembered password could not be erased");
    }
}

}  // namespace game
