/*
 * Turns passwords into storable hash texts and checks them, makes random session tokens and
 * derives the digest kept for them. Hashing, verifying, token making and digesting start libsodium
 * through ensure_sodium() and report failure as an empty string or false, so callers must test for
 * those. Nothing is kept here between calls.
 */
#include "devserver/storage/Passwords.h"

#include <sodium.h>

#include <array>

namespace devserver::storage {

bool ensure_sodium() {
    // sodium_init is itself thread-safe and idempotent: 0 on the first call, 1 afterwards.
    return sodium_init() >= 0;
}

std::string hash_password(std::string_view password) {
    if (!ensure_sodium()) {
        return {};
    }
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    // The text is zero-terminated within the zero-filled buffer, so building from the pointer
    // drops the padding.
    return std::string(out.data());
}

bool verify_password(std::string_view hash, std::string_view password) {
    // A hash that fills the whole buffer would leave no room for the terminating zero the verifier
    // needs.
    if (!ensure_sodium() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    // crypto_pwhash_str_verify wants a terminated string of at most STRBYTES.
    std::array<char, crypto_pwhash_STRBYTES> stored{};
    hash.copy(stored.data(), hash.size());
    return crypto_pwhash_str_verify(stored.data(), password.data(), password.size()) == 0;
}

std::string new_session_token() {
    if (!ensure_sodium()) {
        return {};
    }
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // Two digits per byte plus sodium_bin2hex's terminator: 32 bytes need 65 chars, of which 64
    // are returned.
    std::array<char, bytes.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return std::string(hex.data(), bytes.size() * 2);
}

std::string session_digest(std::string_view token) {
    if (!ensure_sodium()) {
        return {};
    }
    // Domain-separated from the other digests the server makes of a session.
    static constexpr std::string_view kDomain = "delvora-session:";
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    // The prefix goes in before the token; changing its text or this order changes the digests, so
    // stored ones would no longer match.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kDomain.data()),
                              kDomain.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(token.data()),
                              token.size());
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    std::array<char, digest.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), digest.size() * 2);
}

bool tokens_equal(std::string_view a, std::string_view b) {
    // sodium_memcmp takes one length for both sides. Two empty strings count as unequal, so the
    // empty result of a failed new_session_token() matches nothing.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devserver::storage
