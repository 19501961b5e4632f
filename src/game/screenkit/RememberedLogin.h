#pragma once

// Where the remembered login lives: the stored preferences "userDataSaved" (1 when the player
// asked to be remembered) and "savedEmail", and the password "savedPassword" in the platform's
// protected storage. The title screen writes and restores them; deleting the account erases them.
//
// The game reaches the protected storage only through the functions below. When it cannot be read
// or written the game goes on (the player types the password again) and the failure is logged here,
// never the password.

#include <string>
#include <string_view>

namespace platform {
struct Services;
}

namespace game {

inline constexpr std::string_view kUserDataSaved = "userDataSaved";
inline constexpr std::string_view kSavedEmail = "savedEmail";
inline constexpr std::string_view kSavedPassword = "savedPassword";

// The remembered password; "" when none is kept, there is no protected storage or it cannot be
// read.
[[nodiscard]] std::string remembered_password(platform::Services& services);

// Keeps password in protected storage when remembered, else removes the one kept there.
void update_remembered_password(platform::Services& services, bool remembered,
                                std::string_view password);

// Erases the remembered e-mail and password; missing services are skipped.
void forget_remembered_login(platform::Services& services);

}  // namespace game
