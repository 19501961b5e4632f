/*
 * Lets a money move happen once per client key. idempotency_key_of sorts the form field into
 * absent, valid or malformed, and once_per_key acts on that: it runs the move, refuses it, or
 * claims a row in money_requests, runs the move and stores the reply in that row. A keyed move
 * runs inside the claim's transaction, so a transaction it opens itself is nested.
 */
#include "devserver/web/MoneyRequests.h"

#include <algorithm>

namespace devserver::web {
namespace {

constexpr std::size_t kMinKeyBytes = 16;
constexpr std::size_t kMaxKeyBytes = 64;

// Each accepted character is one byte, so the byte limits are also character limits, and the fixed
// ranges do not depend on the locale.
bool is_key_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

bool is_valid_idempotency_key(std::string_view key) {
    return key.size() >= kMinKeyBytes && key.size() <= kMaxKeyBytes &&
           std::all_of(key.begin(), key.end(), is_key_character);
}

// Malformed is kept apart from Absent because once_per_key runs the move for an absent key; a
// damaged key taken as absent would let a resend move money again.
IdempotencyKey idempotency_key_of(const Form& form) {
    const auto text = form.text(kIdempotencyField);
    if (!text) {
        // Absent, or present but unreadable (twice, too long, control characters): only a truly
        // absent field counts as no key.
        return {form.has(kIdempotencyField) ? KeyStatus::Malformed : KeyStatus::Absent, {}};
    }
    if (!is_valid_idempotency_key(*text)) {
        return {KeyStatus::Malformed, {}};
    }
    return {KeyStatus::Valid, std::string(*text)};
}

std::string once_per_key(storage::Database& db, std::int64_t account_id, std::string_view script,
                         const IdempotencyKey& key, std::int64_t now, const std::string& refusal,
                         const std::function<std::string()>& move_money) {
    if (key.status == KeyStatus::Malformed) {
        return refusal;
    }
    if (key.status == KeyStatus::Absent) {
        return move_money();
    }
    return db.transaction([&]() -> std::string {
        // The key is claimed first: a request with the same key at the same moment, through any
        // process, waits at the claim until this one ends, and then finds its reply.
        auto claim = db.prepare(
            db.dialect("INSERT OR IGNORE INTO money_requests(account_id, request_key, script,"
                       " reply, created_at) VALUES(?, ?, ?, '', ?)",
                       "INSERT INTO money_requests(account_id, request_key, script, reply,"
                       " created_at) VALUES(?, ?, ?, '', ?) ON CONFLICT DO NOTHING"));
        claim.bind(1, account_id).bind(2, key.key).bind(3, script).bind(4, now);
        claim.execute();
        // No row inserted means the account already has this key, so move_money is skipped.
        if (db.changes() == 0) {
            auto seen = db.prepare(
                "SELECT script, reply FROM money_requests WHERE account_id = ? AND request_key = "
                "?");
            seen.bind(1, account_id).bind(2, key.key);
            if (!seen.step()) {
                throw storage::DatabaseError(storage::kDatabaseFailed,
                                             "money request: its key is claimed but not found");
            }
            return seen.column_text(0) == script ? seen.column_text(1) : refusal;
        }
        // Whatever reply comes back is stored, even one saying that nothing was moved, so the same
        // key keeps getting that answer later.
        std::string reply = move_money();
        auto record = db.prepare(
            "UPDATE money_requests SET reply = ? WHERE account_id = ? AND request_key = ?");
        record.bind(1, reply).bind(2, account_id).bind(3, key.key);
        record.execute();
        return reply;
    });
}

// A key counts once however often it is resent; requests without a key leave no row here.
std::int64_t keyed_requests(storage::Database& db, std::int64_t account_id,
                            std::string_view script) {
    auto statement =
        db.prepare("SELECT COUNT(*) FROM money_requests WHERE account_id = ? AND script = ?");
    statement.bind(1, account_id).bind(2, script);
    return statement.step() ? statement.column_int64(0) : 0;
}

}  // namespace devserver::web
