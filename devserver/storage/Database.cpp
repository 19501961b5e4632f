#include "devserver/storage/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

namespace devserver::storage {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// More distinct SQL texts than this are compiled per use rather than kept.
constexpr std::size_t kMaxKeptStatements = 512;

[[noreturn]] void raise(sqlite3* db, int code, std::string_view doing) {
    std::string what(doing);
    what += ": ";
    what += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DatabaseError(code & 0xff, what);
}

// Accounts, sessions and balances are nobody else's business: a folder made for the database is
// the owner's alone (0700), and so is a new database file (0600) — SQLite gives its log and
// index files the database file's mode.
void create_private(const std::filesystem::path& file) {
    // Every folder made on the way is 0700, not only the last one; folders that exist stay as
    // they are.
    std::filesystem::path partial;
    for (const auto& part : file.parent_path()) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

// --- Statement ---------------------------------------------------------------------------------

Database::Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      kept_in_use_(std::exchange(other.kept_in_use_, nullptr)) {}

Database::Statement& Database::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        kept_in_use_ = std::exchange(other.kept_in_use_, nullptr);
    }
    return *this;
}

Database::Statement::~Statement() {
    release();
}

void Database::Statement::release() noexcept {
    if (kept_in_use_ != nullptr) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        *kept_in_use_ = false;
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
    kept_in_use_ = nullptr;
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
    create_private(file);
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(file.string().c_str(), &raw, flags, nullptr);
    // The wrapper owns the handle from here on, also when opening failed.
    auto db = std::make_unique<Database>(Key{}, raw, file);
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
        db->exec("PRAGMA cache_size=-65536;");
        db->exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimitBytes) + ";");
        // Migrations run before foreign keys are enforced: one that rebuilds a table drops the
        // old one without its dependants' cascades.
        std::sort(migrations.begin(), migrations.end(),
                  [](const Migration& a, const Migration& b) { return a.version < b.version; });
        db->apply(migrations);
        db->exec("PRAGMA foreign_keys=ON;");
    } catch (const DatabaseError& error) {
        spdlog::error("database {}: {}", file.string(), error.what());
        return nullptr;
    }
    return db;
}

Database::~Database() {
    commit_batch();
    for (auto& [sql, kept] : kept_) {
        sqlite3_finalize(kept.statement);
    }
    sqlite3_close_v2(db_);
}

Database::Statement Database::prepare(std::string_view sql) {
    auto found = kept_.find(sql);
    if (found != kept_.end() && !found->second.in_use) {
        if (batch_open_ && !batch_member_ && transaction_depth_ == 1 &&
            sqlite3_stmt_readonly(found->second.statement) == 0) {
            commit_batch();
        }
        found->second.in_use = true;
        return Statement(db_, found->second.statement, found->second.in_use);
    }
    sqlite3_stmt* statement = nullptr;
    const int flags = found == kept_.end() ? SQLITE_PREPARE_PERSISTENT : 0;
    const int result = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags,
                                          &statement, nullptr);
    if (result != SQLITE_OK) {
        raise(db_, result, "prepare");
    }
    if (batch_open_ && !batch_member_ && transaction_depth_ == 1 &&
        sqlite3_stmt_readonly(statement) == 0) {
        commit_batch();
    }
    if (found == kept_.end() && kept_.size() < kMaxKeptStatements) {
        auto& kept = kept_.emplace(std::string(sql), KeptStatement{statement, true}).first->second;
        return Statement(db_, statement, kept.in_use);
    }
    return Statement(db_, statement);
}

void Database::exec(std::string_view sql) {
    if (batch_open_ && !batch_member_ && transaction_depth_ == 1) {
        commit_batch();
    }
    const std::string text(sql);  // sqlite3_exec needs a terminated string
    char* message = nullptr;
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::string what = message != nullptr ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError(result & 0xff, "exec: " + what);
    }
    transaction_ended();
}

void Database::begin() {
    if (batch_open_ && !batch_member_ && transaction_depth_ == 1) {
        commit_batch();
    }
    prepare(transaction_depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested").execute();
    ++transaction_depth_;
}

void Database::commit() {
    prepare(transaction_depth_ == 1 ? "COMMIT" : "RELEASE nested").execute();
    --transaction_depth_;
    transaction_ended();
}

std::uint64_t Database::join_batch() {
    if (!batch_open_) {
        if (transaction_depth_ != 0) {
            throw DatabaseError(SQLITE_MISUSE, "join_batch: inside a transaction");
        }
        begin();
        batch_open_ = true;
        ++batch_number_;
    }
    return batch_number_;
}

bool Database::commit_batch() {
    if (!batch_open_) {
        return true;
    }
    batch_open_ = false;
    ending_batch_ = true;
    bool committed = true;
    try {
        if (participant_ != nullptr) {
            // Inside the write transaction nobody else can commit: what was seen is all there is.
            look_for_changes_elsewhere();
            participant_->before_commit(batch_number_);
        }
        commit();
    } catch (const DatabaseError& error) {
        spdlog::error("database: a batch of writes failed and was rolled back: {}", error.what());
        rollback();
        committed = false;
    }
    ending_batch_ = false;
    if (participant_ != nullptr) {
        participant_->after_commit(batch_number_, committed);
    }
    if (batch_listener_) {
        batch_listener_(batch_number_, committed);
    }
    return committed;
}

bool Database::commit_group() {
    if (!batch_open_ && transaction_depth_ == 0 && participant_ != nullptr) {
        look_for_changes_elsewhere();
        if (participant_->has_pending()) {
            (void)join_batch();
        }
    }
    return commit_batch();
}

void Database::set_batch_participant(BatchParticipant* participant, std::string table) {
    participant_ = participant;
    watched_table_ = std::move(table);
    if (participant == nullptr) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        return;
    }
    data_version_ = -1;
    look_for_changes_elsewhere();  // from now on
    sqlite3_update_hook(
        db_,
        [](void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
            auto& db = *static_cast<Database*>(self);
            if (db.participant_ != nullptr && db.watched_table_ == table) {
                db.participant_->row_changed(rowid);
            }
        },
        this);
}

void Database::look_for_changes_elsewhere() {
    std::int64_t version = 0;
    {
        auto statement = prepare("PRAGMA data_version");
        version = statement.step() ? statement.column_int64(0) : 0;
    }
    const bool changed = data_version_ >= 0 && version != data_version_;
    data_version_ = version;
    if (changed && participant_ != nullptr) {
        participant_->changed_elsewhere();
    }
}

void Database::transaction_ended() {
    if (transaction_depth_ == 0 && !batch_open_ && !ending_batch_ && participant_ != nullptr) {
        participant_->transaction_ended();
    }
}

void Database::set_batch_listener(std::function<void(std::uint64_t, bool)> listener) {
    batch_listener_ = std::move(listener);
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
    transaction_ended();
}

Database::CheckpointResult Database::checkpoint(bool restart) {
    CheckpointResult outcome;
    const int result = sqlite3_wal_checkpoint_v2(
        db_, nullptr, restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE,
        &outcome.log_frames, &outcome.copied_frames);
    if (result == SQLITE_BUSY) {
        outcome.busy = true;
    } else if (result != SQLITE_OK) {
        raise(db_, result, "checkpoint");
    }
    return outcome;
}

std::uintmax_t Database::log_bytes() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_.string() + "-wal", error);
    return error ? 0 : size;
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
