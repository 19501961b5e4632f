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

// Sessions. A session is what a web login (or an admin command) opens for an account: a random
// token (stored as its digest), the peer address the login came from, and the device id of the
// first realtime login made with it. It expires after session_idle_seconds without use; every
// web call that presents the token and every realtime message of the account is a use. The
// realtime protocol names a player by e-mail only, so the session is what proves who speaks: a
// realtime login is accepted only from the session's own peer address, and only with the device
// id the session was bound to. Times are Unix seconds.

// Replaces the account's session with a fresh random token and returns it.
[[nodiscard]] std::string start_session(Database& db, std::int64_t account_id, std::int64_t now,
                                        std::string_view peer_address);
// True when the account has a session row (live or expired).
[[nodiscard]] bool has_session(Database& db, std::int64_t account_id);
// True when token is the account's current, unexpired session token (constant-time comparison);
// a match counts as a use of the session.
[[nodiscard]] bool session_matches(Database& db, std::int64_t account_id, std::string_view token,
                                   std::int64_t now);
void end_session(Database& db, std::int64_t account_id);
// True when the account's session is live and was opened from peer_address: what binds a web form
// that names the account by id and e-mail alone to the player who logged in.
[[nodiscard]] bool session_from_address(Database& db, std::int64_t account_id,
                                        std::string_view peer_address, std::int64_t now);

enum class RealtimeSessionCheck { Accepted, NoSession, Expired, OtherAddress, OtherDevice };
// Whether a realtime login from peer_address carrying device_id may speak for the account.
// Changes nothing.
[[nodiscard]] RealtimeSessionCheck check_realtime_session(Database& db, std::int64_t account_id,
                                                          std::string_view peer_address,
                                                          std::string_view device_id,
                                                          std::int64_t now);
// Both lookups a realtime login makes, in one query: the account of `email` (none: nothing
// else is known) and check_realtime_session's answer for it.
struct RealtimeLoginCheck {
    std::optional<Account> account;
    RealtimeSessionCheck session = RealtimeSessionCheck::NoSession;
};
[[nodiscard]] RealtimeLoginCheck check_realtime_login(Database& db, std::string_view email,
                                                      std::string_view peer_address,
                                                      std::string_view device_id, std::int64_t now);
// The channel (Database::notify) on which an accepted realtime login names its account, so that a
// server process sharing the database that holds a connection of the account ends it there: one
// live connection per account, whichever process it lands on. The payload is the account id.
inline constexpr std::string_view kLiveSessionChannel = "delvora_live_session";

// An accepted realtime login: binds the session to device_id if it is not bound yet, uses it,
// notes this process as the one that holds it (PostgreSQL), and tells the other processes on the
// database (kLiveSessionChannel).
void bind_realtime_session(Database& db, std::int64_t account_id, std::string_view device_id,
                           std::int64_t now);
// Whether the account's last realtime login was taken by another server process sharing the
// database (always false on SQLite, whose file one server process owns). A notification on
// kLiveSessionChannel may come late, after this process took the account again: this says
// whether it still holds.
[[nodiscard]] bool live_session_elsewhere(Database& db, std::int64_t account_id);
// Marks the session as in use now (realtime activity of the account).
void touch_session(Database& db, std::int64_t account_id, std::int64_t now);

// Account deletion needs a fresh password check: a successful check opens a window of
// delete_window_seconds; take_deletion_window() is true (and closes it) only inside it.
void open_deletion_window(Database& db, std::int64_t account_id, std::int64_t now);
[[nodiscard]] bool take_deletion_window(Database& db, std::int64_t account_id, std::int64_t now);

// A peer address as sessions keep it: an IPv4 address seen through an IPv6 socket
// ("::ffff:127.0.0.1") is written as the IPv4 address.
[[nodiscard]] std::string normalized_peer_address(std::string_view address);

// Deletes the account; its session, game record and prizes go with it. The devices it used stay
// claimed until their season ends.
void delete_account(Database& db, std::int64_t account_id);

}  // namespace devserver::storage
