#pragma once

// Where the remembered login lives: the stored preferences "userDataSaved" (1 when the player
// asked to be remembered) and "savedEmail", and the password "savedPassword" in the platform's
// protected storage. The title screen writes and restores them; deleting the account erases them.

#include <string_view>

namespace platform {
struct Services;
}

namespace game {

inline constexpr std::string_view kUserDataSaved = "userDataSaved";
inline constexpr std::string_view kSavedEmail = "savedEmail";
inline constexpr std::string_view kSavedPassword = "savedPassword";

// Erases the remembered e-mail and password; missing services are skipped, a failure is logged.
void forget_remembered_login(platform::Services& services);

}  // namespace game
