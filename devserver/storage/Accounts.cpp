/*
 * Keeps accounts and one session row per account. Creating an account inserts its players row in
 * the same transaction. A web login writes the session row with a token digest; a realtime login
 * is then judged against that row's last use, address and device, and bind_realtime_session()
 * fixes the device once it is accepted. Later uses move last_used_at forward, and the idle limit
 * is looked up at each check rather than stored with the session.
 */
#include "devserver/storage/Accounts.h"

#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::storage {
namespace {

// Expects id, email and display_name as the first three columns; check_realtime_login() puts them
// first in its wider row for this reason.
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
    // Tested before hashing, so a call that cannot succeed does not pay for Argon2id.
    if (email.empty() || display_name.empty()) {
        return {CreateAccountStatus::Invalid, 0};
    }
    return create_account_with_hash(db, email, display_name, hash_password(password), created_at);
}

CreateAccountResult create_account_with_hash(Database& db, std::string_view email,
                                             std::string_view display_name, std::string_view hash,
                                             std::int64_t created_at) {
    // Repeated here because callers with a ready hash do not pass through create_account(); an
    // empty hash is refused too.
    if (email.empty() || display_name.empty() || hash.empty()) {
        return {CreateAccountStatus::Invalid, 0};
    }
    // These two lookups exist to tell the caller which value is taken; when both are, EmailTaken
    // is the answer.
    if (exists(db, "SELECT 1 FROM accounts WHERE email = ?", email)) {
        return {CreateAccountStatus::EmailTaken, 0};
    }
    if (exists(db, "SELECT 1 FROM accounts WHERE display_name = ?", display_name)) {
        return {CreateAccountStatus::NameTaken, 0};
    }
    // One transaction for both inserts: if the players row fails, the account is not left behind
    // without it.
    return db.transaction([&]() -> CreateAccountResult {
        auto insert = db.prepare(
            "INSERT INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, ?)");
        insert.bind(1, email).bind(2, display_name).bind(3, hash).bind(4, created_at);
        if (!insert.try_execute()) {
            // Another writer took the e-mail or the name between the checks and the insert.
            return {CreateAccountStatus::EmailTaken, 0};
        }
        // Read before the players insert, which could change the connection's last row id.
        const std::int64_t id = db.last_insert_rowid();
        // A players row that already exists for this id is left as it is, in either dialect.
        auto player = db.prepare(
            db.dialect("INSERT OR IGNORE INTO players(account_id) VALUES(?)",
                       "INSERT INTO players(account_id) VALUES(?) ON CONFLICT DO NOTHING"));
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

namespace {

// In whole seconds: the cast drops a fraction, so 90.5 becomes 90.
std::int64_t idle_limit(Database& db) {
    return static_cast<std::int64_t>(read_setting_double(db, setting::kSessionIdleSeconds));
}

}  // namespace

// Only the digest is stored, so the returned token cannot be read back later. The conflict on
// account_id overwrites the old row: the previous token stops matching, the device binding is
// cleared for the next realtime login to set, and an open deletion window is closed.
std::string start_session(Database& db, std::int64_t account_id, std::int64_t now,
                          std::string_view peer_address) {
    std::string token = new_session_token();
    auto statement = db.prepare(
        "INSERT INTO sessions(account_id, token, created_at, peer_address, device_id,"
        " last_used_at, password_checked_at) VALUES(?, ?, ?, ?, NULL, ?, NULL)"
        " ON CONFLICT(account_id) DO UPDATE SET token = excluded.token,"
        " created_at = excluded.created_at, peer_address = excluded.peer_address,"
        " device_id = NULL, last_used_at = excluded.last_used_at, password_checked_at = NULL");
    statement.bind(1, account_id)
        .bind(2, session_digest(token))
        .bind(3, now)
        .bind(4, normalized_peer_address(peer_address))
        .bind(5, now);
    statement.execute();
    return token;
}

bool has_session(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("SELECT 1 FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    return statement.step();
}

bool session_matches(Database& db, std::int64_t account_id, std::string_view token,
                     std::int64_t now) {
    auto statement =
        db.prepare("SELECT token FROM sessions WHERE account_id = ? AND last_used_at > ?");
    // The bound is strict: with now 10000 and a limit of 3600, a session last used at 6401 is live
    // and one last used at 6400 is expired.
    statement.bind(1, account_id).bind(2, now - idle_limit(db));
    // The order matters: an empty token is refused before the query is stepped, and the column is
    // read only once step() has found a row.
    const bool matches = !token.empty() && statement.step() &&
                         tokens_equal(statement.column_text(0), session_digest(token));
    // Wrong tokens do not touch the session, so they cannot keep it from expiring.
    if (matches) {
        touch_session(db, account_id, now);
    }
    return matches;
}

// Unlike session_matches(), this does not count as a use of the session. The address is normalized
// as it was when stored, so both spellings of an IPv4 peer compare equal.
bool session_from_address(Database& db, std::int64_t account_id, std::string_view peer_address,
                          std::int64_t now) {
    auto statement = db.prepare(
        "SELECT 1 FROM sessions WHERE account_id = ? AND last_used_at > ? AND peer_address = ?");
    statement.bind(1, account_id)
        .bind(2, now - idle_limit(db))
        .bind(3, normalized_peer_address(peer_address));
    return statement.step();
}

void end_session(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("DELETE FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    statement.execute();
}

namespace {

// A session row read from column `first` on: its peer address, its device (''), whether it has
// none, and its last use.
RealtimeSessionCheck judge_session(const Database::Statement& row, int first,
                                   std::string_view peer_address, std::string_view device_id,
                                   std::int64_t now, std::int64_t idle_seconds) {
    // The first failed test decides the answer: expiry, then address, then device. A last use
    // exactly idle_seconds ago is already expired, in line with the strict comparison in
    // session_matches().
    if (row.column_int64(first + 3) <= now - idle_seconds) {
        return RealtimeSessionCheck::Expired;
    }
    if (row.column_text(first) != normalized_peer_address(peer_address)) {
        return RealtimeSessionCheck::OtherAddress;
    }
    // The IS NULL flag separates an unbound session, which takes any device, from one bound to an
    // empty id, since COALESCE turns both into ''.
    if (row.column_int(first + 2) == 0 && row.column_text(first + 1) != device_id) {
        return RealtimeSessionCheck::OtherDevice;
    }
    return RealtimeSessionCheck::Accepted;
}

}  // namespace

RealtimeSessionCheck check_realtime_session(Database& db, std::int64_t account_id,
                                            std::string_view peer_address,
                                            std::string_view device_id, std::int64_t now) {
    auto statement = db.prepare(
        "SELECT peer_address, COALESCE(device_id, ''), device_id IS NULL, last_used_at"
        " FROM sessions WHERE account_id = ?");
    statement.bind(1, account_id);
    if (!statement.step()) {
        return RealtimeSessionCheck::NoSession;
    }
    return judge_session(statement, 0, peer_address, device_id, now, idle_limit(db));
}

RealtimeLoginCheck check_realtime_login(Database& db, std::string_view email,
                                        std::string_view peer_address, std::string_view device_id,
                                        std::int64_t now) {
    // The account, its session and the sessions' idle limit in one round trip.
    auto statement = db.prepare(
        "SELECT a.id, a.email, a.display_name, s.account_id IS NULL, s.peer_address,"
        " COALESCE(s.device_id, ''), s.device_id IS NULL, s.last_used_at,"
        " (SELECT value FROM server_settings WHERE key = ?)"
        " FROM accounts a LEFT JOIN sessions s ON s.account_id = a.id WHERE a.email = ?");
    statement.bind(1, setting::kSessionIdleSeconds).bind(2, email);
    RealtimeLoginCheck check;
    // An unknown e-mail returns the defaults: no account, NoSession.
    if (!statement.step()) {
        return check;
    }
    check.account = read_account(statement);
    if (statement.column_int(3) != 0) {
        return check;  // no session
    }
    // A setting without a row comes back as NULL and is passed on as nullopt, so setting_double()
    // can tell it from stored text.
    const auto idle_text = statement.column_is_null(8)
                               ? std::optional<std::string>()
                               : std::optional<std::string>(statement.column_text(8));
    const auto idle_seconds =
        static_cast<std::int64_t>(setting_double(setting::kSessionIdleSeconds, idle_text));
    check.session = judge_session(statement, 4, peer_address, device_id, now, idle_seconds);
    return check;
}

void bind_realtime_session(Database& db, std::int64_t account_id, std::string_view device_id,
                           std::int64_t now) {
    // COALESCE keeps a device that is already bound, so only the first login after start_session()
    // sets it. On PostgreSQL the row also records the backend pid of this connection, which
    // live_session_elsewhere() compares. Both dialects take the same three parameters in the same
    // order.
    auto statement = db.prepare(
        db.dialect("UPDATE sessions SET device_id = COALESCE(device_id, ?), last_used_at = ?"
                   " WHERE account_id = ?",
                   "UPDATE sessions SET device_id = COALESCE(device_id, ?), last_used_at = ?,"
                   " live_process = pg_backend_pid() WHERE account_id = ?"));
    statement.bind(1, device_id).bind(2, now).bind(3, account_id);
    statement.execute();
    // Any other process sharing the database ends its connection of the account.
    db.notify(kLiveSessionChannel, std::to_string(account_id));
}

bool live_session_elsewhere(Database& db, std::int64_t account_id) {
    if (db.backend() == Backend::Sqlite) {
        return false;
    }
    // The pid belongs to the connection, so the answer is meaningful only on the one that
    // bind_realtime_session() used. No session row, or one never bound by a realtime login, gives
    // false.
    auto statement = db.prepare(
        "SELECT 1 FROM sessions WHERE account_id = ? AND live_process IS NOT NULL"
        " AND live_process <> pg_backend_pid()");
    statement.bind(1, account_id);
    return statement.step();
}

void touch_session(Database& db, std::int64_t account_id, std::int64_t now) {
    // The larger time wins, so a late call cannot move the last use back: with 500 stored, a call
    // with 480 leaves 500.
    auto statement = db.prepare(db.dialect(
        "UPDATE sessions SET last_used_at = MAX(last_used_at, ?) WHERE account_id = ?",
        "UPDATE sessions SET last_used_at = GREATEST(last_used_at, ?) WHERE account_id = ?"));
    statement.bind(1, now).bind(2, account_id);
    statement.execute();
}

// A second successful check restarts the window from its own time. Without a session row nothing
// is updated and no window opens.
void open_deletion_window(Database& db, std::int64_t account_id, std::int64_t now) {
    auto statement = db.prepare("UPDATE sessions SET password_checked_at = ? WHERE account_id = ?");
    statement.bind(1, now).bind(2, account_id);
    statement.execute();
}

bool take_deletion_window(Database& db, std::int64_t account_id, std::int64_t now) {
    const auto window =
        static_cast<std::int64_t>(read_setting_double(db, setting::kDeleteWindowSeconds));
    // Both ends count: with a window of 300 and a check at 1000, calls from 1000 to 1300 pass and
    // 1301 fails. A check time later than now fails as well.
    auto check = db.prepare(
        "SELECT 1 FROM sessions WHERE account_id = ? AND password_checked_at IS NOT NULL"
        " AND password_checked_at <= ? AND password_checked_at >= ?");
    check.bind(1, account_id).bind(2, now).bind(3, now - window);
    if (!check.step()) {
        return false;
    }
    // Clearing the time makes the window good for one use; the next deletion needs a new password
    // check.
    auto close = db.prepare("UPDATE sessions SET password_checked_at = NULL WHERE account_id = ?");
    close.bind(1, account_id);
    close.execute();
    return true;
}

std::string normalized_peer_address(std::string_view address) {
    constexpr std::string_view kMappedPrefix = "::ffff:";
    if (address.starts_with(kMappedPrefix) &&
        address.find('.', kMappedPrefix.size()) != std::string_view::npos) {
        address.remove_prefix(kMappedPrefix.size());
    }
    return std::string(address);
}

// The statement names only the accounts row; whatever goes with it is removed by the database's
// own rules, not by code here. An unknown id deletes nothing.
void delete_account(Database& db, std::int64_t account_id) {
    auto statement = db.prepare("DELETE FROM accounts WHERE id = ?");
    statement.bind(1, account_id);
    statement.execute();
}

}  // namespace devserver::storage
