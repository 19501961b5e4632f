#pragma once

// Password hashes and session tokens (libsodium).
//
// Passwords are kept only as Argon2id hash texts (crypto_pwhash_str, interactive limits); the hash
// text carries its own salt and parameters. Session tokens are 32 random bytes written as 64
// lower-case hex digits, stored only as a digest and compared in constant time.

#include <string>
#include <string_view>

namespace devserver::storage {

// Makes sure libsodium is initialised; every function below calls it. Returns false when the
// library cannot start (no usable random source).
[[nodiscard]] bool ensure_sodium();

// An Argon2id hash text of password; empty when hashing failed (out of memory).
[[nodiscard]] std::string hash_password(std::string_view password);
// True when password matches hash (a text made by hash_password). False for a malformed hash.
[[nodiscard]] bool verify_password(std::string_view hash, std::string_view password);

// A fresh session token: 32 random bytes as 64 hex digits.
[[nodiscard]] std::string new_session_token();
// Constant-time equality of two tokens (a length difference is not secret).
[[nodiscard]] bool tokens_equal(std::string_view a, std::string_view b);
// What the database keeps of a session token (a BLAKE2b digest as 64 hex digits), so that a copy
// of the file cannot be used to speak for anybody.
[[nodiscard]] std::string session_digest(std::string_view token);

}  // namespace devserver::storage
