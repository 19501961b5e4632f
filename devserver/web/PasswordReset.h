#pragma once

// Password reset by mail: a random token is mailed (into the outbox) as a link to the reset page,
// and only its digest is kept, so the database alone cannot be used to reset a password.
// Callers hold db.mutex().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"

namespace devserver::web {

inline constexpr std::int64_t kResetLifetimeSeconds = 3600;
inline constexpr std::string_view kResetPagePath = "reset_password";

// Replaces any open reset of the account and writes the mail with the link into the outbox.
void mail_password_reset(storage::Database& db, const storage::Account& account,
                         std::string_view base_address, std::int64_t now);

// True for a text shaped like a reset token (32 lower-case hex digits).
[[nodiscard]] bool is_reset_token(std::string_view token);

// The open, unexpired reset a token names, with the account it is for.
struct OpenReset {
    std::int64_t account_id = 0;
    std::string display_name;
};

// The open reset the token names (looked up before a new password is hashed); nullopt for a
// malformed, unknown, replaced, used or expired token.
[[nodiscard]] std::optional<OpenReset> find_open_password_reset(storage::Database& db,
                                                                std::string_view token,
                                                                std::int64_t now);

// Sets the password of the account whose open, unexpired reset the token names, ends its session
// and closes the reset. password_hash is an Argon2id hash text. False for an unknown or expired
// token.
[[nodiscard]] bool complete_password_reset(storage::Database& db, std::string_view token,
                                           std::string_view password_hash, std::int64_t now);

}  // namespace devserver::web
