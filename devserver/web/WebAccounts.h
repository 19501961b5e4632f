#pragma once

// How the web scripts find the account a request speaks for. Callers hold db.mutex().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Database.h"
#include "devserver/web/Form.h"

namespace devserver::web {

// The account whose id and e-mail are both the form's "id" and "email" fields (the e-mail
// compared without regard to case); nullopt when either field is malformed or they do not belong
// to one account.
[[nodiscard]] std::optional<std::int64_t> account_of_form(storage::Database& db, const Form& form);

// The account of account_of_form, but only when the request speaks for it: a form that carries
// a "session" field must carry the account's live session token; a form without one must come
// from the peer address of the account's live web session (a player whose address changed logs
// in on the web again). named tells a form that names no account from one that names an account
// it does not speak for.
struct BoundAccount {
    std::optional<std::int64_t> account;  // set when the request speaks for it
    bool named = false;                   // id and e-mail named an account
};
[[nodiscard]] BoundAccount bound_account_of_form(storage::Database& db, const Form& form,
                                                 std::string_view peer_address, std::int64_t now);

// The wallet address linked to the account ("" when none).
[[nodiscard]] std::string linked_wallet(storage::Database& db, std::int64_t account_id);

// A fresh random address on the simulated chain: "0x" and 40 lower-case hex digits.
[[nodiscard]] std::string new_chain_address();

// 32 lower-case hex digits of randomness (link codes, reset tokens).
[[nodiscard]] std::string new_random_code();

// A BLAKE2b digest (hex) of text, for storing what identifies a request or a token without keeping
// the secret itself.
[[nodiscard]] std::string digest_hex(std::string_view text);

}  // namespace devserver::web
