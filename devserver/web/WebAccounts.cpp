/*
 * Works out which account a web form speaks for, and makes the random codes and digests the web
 * flows store. A form is first matched to an account by id and e-mail; that account is then tested
 * against either the form's session token or the peer address. The functions that query take no
 * lock of their own.
 */
#include "devserver/web/WebAccounts.h"

#include <sodium.h>

#include <array>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"

namespace devserver::web {
namespace {

template <std::size_t N>
std::string to_hex(const std::array<unsigned char, N>& bytes) {
    // sodium_bin2hex also writes a terminating zero, hence the extra char: 20 bytes need a buffer
    // of 41, and the 40 digits are returned without the zero.
    std::array<char, N * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), N * 2);
}

template <std::size_t N>
std::string random_hex() {
    if (!storage::ensure_sodium()) {
        return {};
    }
    std::array<unsigned char, N> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return to_hex(bytes);
}

}  // namespace

std::optional<std::int64_t> account_of_form(storage::Database& db, const Form& form) {
    const auto id = form.id("id");
    const auto email = form.text("email");
    if (!id || !email || email->empty()) {
        return std::nullopt;
    }
    auto statement = db.prepare("SELECT id FROM accounts WHERE id = ? AND email = ?");
    statement.bind(1, *id).bind(2, *email);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.column_int64(0);
}

BoundAccount bound_account_of_form(storage::Database& db, const Form& form,
                                   std::string_view peer_address, std::int64_t now) {
    BoundAccount bound;
    const auto account = account_of_form(db, form);
    if (!account) {
        return bound;
    }
    bound.named = true;
    // A session field that is present but unreadable is tested as an empty token; it does not fall
    // back to the address check.
    const bool speaks =
        form.has("session")
            ? storage::session_matches(db, *account, form.text("session").value_or(""), now)
            : storage::session_from_address(db, *account, peer_address, now);
    if (speaks) {
        bound.account = account;
    }
    return bound;
}

std::string linked_wallet(storage::Database& db, std::int64_t account_id) {
    auto statement =
        db.prepare("SELECT COALESCE(external_enj_wallet, '') FROM accounts WHERE id = ?");
    statement.bind(1, account_id);
    return statement.step() ? statement.column_text(0) : std::string{};
}

std::string new_chain_address() {
    return "0x" + random_hex<20>();
}

std::string new_random_code() {
    return random_hex<16>();
}

std::string digest_hex(std::string_view text) {
    if (!storage::ensure_sodium()) {
        return {};
    }
    std::array<unsigned char, 32> out{};
    // No key is passed, so equal texts give equal digests and a stored digest can be looked up
    // again.
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return to_hex(out);
}

}  // namespace devserver::web
