/*
 * Issues password reset links and redeems each at most once. mail_password_reset stores the digest
 * of a new token and queues a mail with the token itself; find_open_password_reset looks a token
 * up without spending it, and complete_password_reset checks it again, sets the new hash and
 * deletes the row. password_resets keeps one row per account, so a newer request replaces the
 * token of an older one.
 */
#include "devserver/web/PasswordReset.h"

#include "devserver/web/WebAccounts.h"

namespace devserver::web {

void mail_password_reset(storage::Database& db, const storage::Account& account,
                         std::string_view base_address, std::int64_t now) {
    // The lookups below take only what is_reset_token accepts, so new_random_code must yield 32
    // lowercase hex digits.
    const std::string token = new_random_code();
    // The reset row and the mail are written together, so no link is queued for a token that was
    // not stored.
    db.transaction([&] {
        auto reset = db.prepare(
            "INSERT INTO password_resets(account_id, token_digest, created_at, expires_at)"
            " VALUES(?, ?, ?, ?) ON CONFLICT(account_id) DO UPDATE SET"
            " token_digest = excluded.token_digest, created_at = excluded.created_at,"
            " expires_at = excluded.expires_at");
        reset.bind(1, account.id)
            .bind(2, digest_hex(token))
            .bind(3, now)
            .bind(4, now + kResetLifetimeSeconds);
        reset.execute();
        // The mail states the lifetime in words, so this text and kResetLifetimeSeconds have to be
        // changed together.
        const std::string body = "Hello " + account.display_name +
                                 ",\n\nsomeone asked to reset the password of your Delvora "
                                 "account. To choose a new one, open\n\n" +
                                 std::string(base_address) + std::string(kResetPagePath) +
                                 "?token=" + token +
                                 "\n\nThe link works for one hour. If you did not ask, ignore "
                                 "this mail.\n";
        auto mail = db.prepare(
            "INSERT INTO outbox(recipient, subject, body, created_at) VALUES(?, ?, ?, ?)");
        mail.bind(1, account.email)
            .bind(2, "Reset your Delvora password")
            .bind(3, body)
            .bind(4, now);
        mail.execute();
    });
}

// A token of another form, upper-case hex included, is turned away before it is hashed or looked
// up.
bool is_reset_token(std::string_view token) {
    if (token.size() != 32) {
        return false;
    }
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<OpenReset> find_open_password_reset(storage::Database& db, std::string_view token,
                                                  std::int64_t now) {
    if (!is_reset_token(token)) {
        return std::nullopt;
    }
    // The time comparison is strict: a row with expires_at 5000 is found at 4999 and no longer at
    // 5000.
    auto find = db.prepare(
        "SELECT accounts.id, accounts.display_name FROM password_resets"
        " JOIN accounts ON accounts.id = password_resets.account_id"
        " WHERE password_resets.token_digest = ? AND password_resets.expires_at > ?");
    find.bind(1, digest_hex(token)).bind(2, now);
    if (!find.step()) {
        return std::nullopt;
    }
    return OpenReset{find.column_int64(0), find.column_text(1)};
}

// The hash is stored as given, so the caller must have hashed the password already.
bool complete_password_reset(storage::Database& db, std::string_view token,
                             std::string_view password_hash, std::int64_t now) {
    if (!is_reset_token(token)) {
        return false;
    }
    return db.transaction([&] {
        // Locked: a token used twice at once is used once.
        auto find = db.prepare(db.dialect(
            "SELECT account_id FROM password_resets WHERE token_digest = ? AND expires_at > ?",
            "SELECT account_id FROM password_resets WHERE token_digest = ? AND expires_at > ?"
            " FOR UPDATE"));
        find.bind(1, digest_hex(token)).bind(2, now);
        if (!find.step()) {
            return false;
        }
        const std::int64_t account_id = find.column_int64(0);
        auto update = db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?");
        update.bind(1, password_hash).bind(2, account_id);
        update.execute();
        // Part of the same transaction, so the new password and the end of the session take effect
        // together.
        storage::end_session(db, account_id);
        // Deleting the row is what spends the token: a second attempt finds nothing and returns
        // false.
        auto close = db.prepare("DELETE FROM password_resets WHERE account_id = ?");
        close.bind(1, account_id);
        close.execute();
        return true;
    });
}

}  // namespace devserver::web
