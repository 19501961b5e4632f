#include "devserver/storage/Database.h"

#include <sqlite3.h>

#include <algorithm>

#include <spdlog/spdlog.h>

namespace devserver::storage {
namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void raise(sqlite3* db, int code, std::string_view doing) {
    std::string what(doing);
    what += ": ";
    what += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DatabaseError(code & 0xff, what);
}

}  // namespace

// --- Statement ---------------------------------------------------------------------------------

Database::Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)) {}

Database::Statement& Database::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Database::Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Database::Statement::check_bind(int result) const {
    if (result != SQLITE_OK) {
        raise(db_, result, "bind");
    }
}

Database::Statement& Database::Statement::bind(int index, std::int64_t value) {
    check_bind(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Database::Statement& Database::Statement::bind(int index, double value) {
    check_bind(sqlite3_bind_double(statement_, index, value));
    return *this;
}

Database::Statement& Database::Statement::bind(int index, std::string_view text) {
    check_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
    return *this;
}

Database::Statement& Database::Statement::bind_blob(int index, std::span<const std::uint8_t> blob) {
    check_bind(sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
    return *this;
}

Database::Statement& Database::Statement::bind_null(int index) {
    check_bind(sqlite3_bind_null(statement_, index));
    return *this;
}

bool Database::Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    raise(db_, result, "step");
}

void Database::Statement::execute() {
    while (step()) {
    }
}

bool Database::Statement::try_execute() {
    try {
        execute();
        return true;
    } catch (const DatabaseError& error) {
        if (error.code() == SQLITE_CONSTRAINT) {
            sqlite3_reset(statement_);
            return false;
        }
        throw;
    }
}

void Database::Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Database::Statement::column_int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

int Database::Statement::column_int(int column) const {
    return sqlite3_column_int(statement_, column);
}

double Database::Statement::column_double(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string Database::Statement::column_text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> Database::Statement::column_blob(int column) const {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    if (blob == nullptr) {
        return {};
    }
    return std::vector<std::uint8_t>(blob, blob + size);
}

bool Database::Statement::column_is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int Database::Statement::column_count() const {
    return sqlite3_column_count(statement_);
}

// --- Database ----------------------------------------------------------------------------------

std::unique_ptr<Database> Database::open(const std::filesystem::path& file,
                                         std::vector<Migration> migrations) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(file.string().c_str(), &raw, flags, nullptr);
    // The wrapper owns the handle from here on, also when opening failed.
    auto db = std::make_unique<Database>(Key{}, raw);
    if (result != SQLITE_OK) {
        spdlog::error("database {}: {}", file.string(),
                      raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result));
        return nullptr;
    }
    try {
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        sqlite3_extended_result_codes(raw, 0);
        db->exec("PRAGMA journal_mode=WAL;");
        db->exec("PRAGMA synchronous=NORMAL;");
        db->exec("PRAGMA foreign_keys=ON;");
        std::sort(migrations.begin(), migrations.end(),
                  [](const Migration& a, const Migration& b) { return a.version < b.version; });
        db->apply(migrations);
    } catch (const DatabaseError& error) {
        spdlog::error("database {}: {}", file.string(), error.what());
        return nullptr;
    }
    return db;
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

Database::Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int result =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK) {
        raise(db_, result, "prepare");
    }
    return Statement(db_, statement);
}

void Database::exec(std::string_view sql) {
    const std::string text(sql);  // sqlite3_exec needs a terminated string
    char* message = nullptr;
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::string what = message != nullptr ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError(result & 0xff, "exec: " + what);
    }
}

void Database::begin() {
    if (transaction_depth_ == 0) {
        exec("BEGIN IMMEDIATE;");
    } else {
        exec("SAVEPOINT nested;");
    }
    ++transaction_depth_;
}

void Database::commit() {
    if (transaction_depth_ == 1) {
        exec("COMMIT;");
    } else {
        exec("RELEASE nested;");
    }
    --transaction_depth_;
}

void Database::rollback() noexcept {
    // A failed COMMIT may already have ended the transaction; ignore what ROLLBACK then says.
    if (transaction_depth_ == 1) {
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    } else if (transaction_depth_ > 1) {
        sqlite3_exec(db_, "ROLLBACK TO nested; RELEASE nested;", nullptr, nullptr, nullptr);
    }
    if (transaction_depth_ > 0) {
        --transaction_depth_;
    }
}

std::int64_t Database::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    return sqlite3_changes(db_);
}

int Database::schema_version() {
    auto statement = prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return statement.step() ? statement.column_int(0) : 0;
}

void Database::apply(const std::vector<Migration>& migrations) {
    exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL);");
    for (const Migration& migration : migrations) {
        transaction([&] {
            auto seen = prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
            seen.bind(1, migration.version);
            if (seen.step()) {
                return;
            }
            exec(migration.sql);
            auto record = prepare(
                "INSERT INTO schema_migrations(version, name, applied_at)"
                " VALUES(?, ?, strftime('%s','now'))");
            record.bind(1, migration.version).bind(2, migration.name);
            record.execute();
            spdlog::info("database: applied migration {} {}", migration.version, migration.name);
        });
    }
}

}  // namespace devserver::storage
