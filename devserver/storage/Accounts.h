#pragma once

// Accounts and their login sessions. Every function here expects the caller to hold
// db.mutex() (see Database.h), so they compose inside a caller's transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Database.h"

namespace devserver::storage {

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string display_name;
};

enum class CreateAccountStatus { Created, EmailTaken, NameTaken, Invalid };

struct CreateAccountResult {
    CreateAccountStatus status = CreateAccountStatus::Invalid;
    std::int64_t id = 0;  // set when Created
};

// Creates the account (password stored as an Argon2id hash) and its empty game record.
// created_at is Unix seconds.
[[nodiscard]] CreateAccountResult create_account(Database& db, std::string_view email,
                                                 std::string_view display_name,
                                                 std::string_view password,
                                                 std::int64_t created_at);
// The same with the password already hashed (hash_password): Argon2id takes its time, so a caller
// serving others hashes before it takes the database lock.
[[nodiscard]] CreateAccountResult create_account_with_hash(Database& db, std::string_view email,
                                                           std::string_view display_name,
                                                           std::string_view password_hash,
                                                           std::int64_t created_at);

// E-mail and display names compare without regard to ASCII case.
[[nodiscard]] std::optional<Account> find_account_by_email(Database& db, std::string_view email);
[[nodiscard]] std::optional<Account> find_account_by_id(Database& db, std::int64_t id);

// What a password check needs: the account's id and its stored Argon2id hash.
struct Credentials {
    std::int64_t id = 0;
    std::string password_hash;
};
[[nodiscard]] std::optional<Credentials> find_credentials_by_email(Database& db,
                                                                   std::string_view email);

// Replaces the account's session with a fresh random token and returns it.
[[nodiscard]] std::string start_session(Database& db, std::int64_t account_id,
                                        std::int64_t created_at);
// True when the account has a current session (any login that has not been replaced or ended).
[[nodiscard]] bool has_session(Database& db, std::int64_t account_id);
// True when token is the account's current session token (constant-time comparison).
[[nodiscard]] bool session_matches(Database& db, std::int64_t account_id, std::string_view token);
void end_session(Database& db, std::int64_t account_id);

// Deletes the account; its session, game record and prizes go with it. The devices it used stay
// claimed until their season ends.
void delete_account(Database& db, std::int64_t account_id);

}  // namespace devserver::storage
