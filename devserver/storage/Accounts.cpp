#include "devserver/storage/Accounts.h"

#include "devserver/storage/Passwords.h"

namespace devserver::storage {
namespace {

Account read_account(const Database::Statement& row) {
    return Account{row.column_int64(0), row.column_text(1), row.column_text(2)};
}

bool exists(Database& db, std::string_view sql, std::string_view value) {
    auto statement = db.prepare(sql);
    statement.bind(1, value);
    return statement.step();
}

}  // namespace

CreateAccountResult create_account(Database& db, std::string_view email,
                                   std::string_view display_name, std::string_view password,
                                   std::int64_t created_at) {
    if (email.empty() || display_name.empty()) {
        return {CreateAccountStatus::Invalid, 0};
    }
    return create_account_with_hash(db, email, display_name, hash_password(password), created_at);
}

CreateAccountResult create_account_with_hash(Database& db, std::string_view email,
                                             std::string_view display_name, std::string_view hash,
                                             std::int64_t created_at) {
    if (email.empty() || display_name.empty() || hash.empty()) {
        return {CreateAccountStatus::Invalid, 0};
    }
    if (exists(db, "SELECT 1 FROM accounts WHERE email = ?", email)) {
        return {CreateAccountStatus::EmailTaken, 0};
    }
    if (exists(db, "SELECT 1 FROM accounts WHERE display_name = ?", display_name)) {
        return {CreateAccountStatus::NameTaken, 0};
    }
    return db.transaction([&]() -> CreateAccountResult {
        auto insert = db.prepare(
            "INSERT INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, ?)");
        insert.bind(1, email).bind(2, display_name).bind(3, hash).bind(4, created_at);
        if (!insert.try_execute()) {
            // Another writer took the e-mail or the name between the checks and the insert.
            return {CreateAccountStatus::EmailTaken, 0};
        }
        const std::int64_t id = db.last_insert_rowid();
        auto player = db.prepare("INSERT OR IGNORE INTO players(account_id) VALUES(?)");
        player.bind(1, id);
        player.execute();
        return {CreateAccountStatus::Created, id};
    });
}

std::optional<Account> find_account_by_email(Database& db, std::string_view email) {
    auto statement = db.prepare("SELECT id, email, display_name FROM accounts WHERE email = ?");
    statement.bind(1, email);
    if (!statement.step()) {
        return std::nullopt;
    }
    return read_account(statement);
}

std::optional<Credentials> find_credentials_by_email(Database& db, std::string_view email) {
    auto statement = db.prepare("SELECT id, password_hash FROM accounts WHERE email = ?");
    statement.bind(1, email);
    if (!statement.step()) {
        return std::nullopt;
    }
    return Credentials{statement.column_int64(0), statement.column_text(1)};
}

std::optional<Account> find_account_by_id(Database& db, std::int64_t id) {
    auto statement = db.prepare("SELECT id, email, display_name FROM accounts WHERE id = ?");
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return read_account(statement);
}

std::string start_session(Database& db, std::int64_t account_id, std::int64_t created_at) {
    std::string token = new_session_token();
    auto statement = db.prepare(
        "INSERT INTO sessions(account_id, token, created_at) VALUES(?, ?, ?)"
        " ON CONFLICT(account_id) DO UPDATE SET token = excluded.token,"
        " created_at = excluded.created_at");
    statement.bind(1, account_id).bind(2, session_digest(token)).bind(3, created_at);
    statement.execute();
    return token;
}

bool has_session(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("SELECT 1 FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    return statement.step();
}

bool session_matches(Database& db, std::int64_t account_id, std::string_view token) {
    auto statement = db.prepare("SELECT token FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    return !token.empty() && statement.step() &&
           tokens_equal(statement.column_text(0), session_digest(token));
}

void end_session(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("DELETE FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    statement.execute();
}

void delete_account(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("DELETE FROM accounts WHERE id = ?");
    statement.bind(1, account_id);
    statement.execute();
}

}  // namespace devserver::storage
