/*
 * Supplies the database tables behind the web scripts as a list of numbered migrations, each an
 * SQL text with a short description. The tables refer to accounts, which is not created here and
 * so must already exist. Deleting an account removes its addresses, requests, resets and clicks
 * with it, but its ledger transfers stay with a null account_id, so the record of moved tokens
 * survives.
 */
#include "devserver/web/WebServer.h"

namespace devserver::web {
namespace {

// Every *_at column holds Unix seconds (UTC).
constexpr std::string_view kWallet = R"sql(
-- The ENJ deposit address of an account on the simulated chain.
CREATE TABLE deposit_addresses (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    address TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL
);
-- The simulated chain: every token transfer to or from an account's addresses. An incoming
-- transfer waits on the deposit address until a deposit request credits it (credited_at); an
-- outgoing one is a withdrawal, already debited. request_digest identifies the withdrawal request
-- that made it, so that the same request repeated by the client is recognised.
CREATE TABLE ledger_transfers (
    id INTEGER PRIMARY KEY,
    token TEXT NOT NULL CHECK (token IN ('ENJ', 'VYX')),
    direction TEXT NOT NULL CHECK (direction IN ('in', 'out')),
    account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    from_address TEXT NOT NULL,
    to_address TEXT NOT NULL,
    amount REAL NOT NULL CHECK (amount > 0),
    created_at INTEGER NOT NULL,
    credited_at INTEGER,
    request_digest TEXT
);
CREATE INDEX ledger_pending ON ledger_transfers(to_address) WHERE credited_at IS NULL;
CREATE INDEX ledger_account ON ledger_transfers(account_id, direction, token);
)sql";

// account_id is the primary key, so an account has at most one open request and a renewed one must
// take the place of the old row. approved_wallet stays NULL until approval, which LinkRequest
// shows as an empty string.
constexpr std::string_view kWalletLinks = R"sql(
-- The open wallet-link request of an account: the code its QR image carries, and the wallet that
-- approved it (set by an admin, or on confirmation once the auto-approval delay has passed).
CREATE TABLE wallet_link_requests (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    code TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    approved_wallet TEXT,
    approved_at INTEGER
);
)sql";

// The reset row holds its own expires_at, so a later change of lifetime does not alter resets
// already mailed. The outbox has no link to accounts: its mail stays when the account is deleted.
constexpr std::string_view kMail = R"sql(
-- One open password reset per account; only a digest of the mailed token is kept.
CREATE TABLE password_resets (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    token_digest TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
-- Mail the server would send; a developer reads it here (admin command "outbox").
CREATE TABLE outbox (
    id INTEGER PRIMARY KEY,
    recipient TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
)sql";

// One row is kept per click, with nothing to stop repeats by the same account. The index on
// banner_id serves the per-banner count of the admin command.
constexpr std::string_view kBanners = R"sql(
CREATE TABLE banner_clicks (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    banner_id TEXT NOT NULL,
    clicked_at INTEGER NOT NULL
);
CREATE INDEX banner_clicks_banner ON banner_clicks(banner_id);
)sql";

// The first outcome of every money request that carried an idempotency key: a repeat of the key
// is answered with the stored reply and moves nothing.
constexpr std::string_view kMoneyRequests = R"sql(
CREATE TABLE money_requests (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    request_key TEXT NOT NULL,
    script TEXT NOT NULL,
    reply TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, request_key)
);
)sql";

}  // namespace

// The texts are views of string literals, so they outlive the returned list. In money_requests the
// script is not part of the primary key: an account that used a key for a deposit cannot store a
// second row under that key for a withdrawal.
std::vector<storage::Migration> web_migrations() {
    return {
        {100, "deposit addresses and the token ledger", kWallet},
        {101, "wallet link requests", kWalletLinks},
        {102, "password resets and the mail outbox", kMail},
        {103, "sponsored banner clicks", kBanners},
        {104, "money request keys", kMoneyRequests},
    };
}

}  // namespace devserver::web
