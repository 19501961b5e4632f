#pragma once

// Money requests carry an idempotency key (the form field "idempotency_key") that the client keeps
// for every send of one request. The first outcome of a key is stored with the money it moved, in
// the same transaction, and a request that brings the key again is answered with that outcome and
// moves nothing. A request without the field is a new request each time.
//
// A key is 16 to 64 letters, digits, "-" and "_"; it belongs to one account and one script. A
// malformed key, or a key already used by the account for another script, is refused.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Database.h"
#include "devserver/web/Form.h"

namespace devserver::web {

inline constexpr std::string_view kIdempotencyField = "idempotency_key";

[[nodiscard]] bool is_valid_idempotency_key(std::string_view key);

enum class KeyStatus { Absent, Valid, Malformed };
struct IdempotencyKey {
    KeyStatus status = KeyStatus::Absent;
    std::string key;  // set when Valid
};
[[nodiscard]] IdempotencyKey idempotency_key_of(const Form& form);

// Runs `move_money` (which returns the reply) at most once for the account's key: a repeat of
// the key answers the stored reply, a key of another script answers `refusal`, and without a key
// `move_money` simply runs. The caller holds db.mutex(); lookup, money and record are one
// transaction, so a request that fails on storage leaves neither money moved nor a key spent.
[[nodiscard]] std::string once_per_key(storage::Database& db, std::int64_t account_id,
                                       std::string_view script, const IdempotencyKey& key,
                                       std::int64_t now, const std::string& refusal,
                                       const std::function<std::string()>& move_money);

// How many keyed requests of the script the account has made (an admin's view). Caller holds
// db.mutex().
[[nodiscard]] std::int64_t keyed_requests(storage::Database& db, std::int64_t account_id,
                                          std::string_view script);

}  // namespace devserver::web
