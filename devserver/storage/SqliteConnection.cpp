// The SQLite back end: one connection to a database file in WAL mode.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "devserver/storage/Connection.h"

namespace devserver::storage::detail {
namespace {

// How long SQLite keeps retrying a locked database before a call fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Throws with the primary result code, the low byte: 2067 (a unique constraint failure) & 0xff is
// 19, SQLITE_CONSTRAINT. Without a handle the text comes from the code alone.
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
        // For "/a/b/x.db" this tries "/", "/a" and "/a/b" in turn, parents first, as mkdir makes
        // one level at a time. Failures are passed over: an existing folder is the normal case,
        // and a folder that could not be made shows when SQLite opens the file.
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
    // O_EXCL makes this succeed only for a new file, so an existing database keeps its mode. It
    // has to run before SQLite opens the path, because SQLite would otherwise create the file with
    // its own default mode.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// Owns one compiled statement and finalizes it on destruction. The database handle is only
// borrowed, for error texts. Copying is disabled because two owners would finalize the same
// statement twice.
class SqliteStatement final : public StatementBackend {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~SqliteStatement() override { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind_int64(int index, std::int64_t value) override {
        check_bind(sqlite3_bind_int64(statement_, index, value));
    }
    void bind_double(int index, double value) override {
        check_bind(sqlite3_bind_double(statement_, index, value));
    }
    void bind_text(int index, std::string_view text) override {
        // SQLITE_TRANSIENT has SQLite take its own copy during the call, so the caller's buffer
        // may go away before step().
        check_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind_blob(int index, std::span<const std::uint8_t> blob) override {
        check_bind(
            sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
    }
    void bind_null(int index) override { check_bind(sqlite3_bind_null(statement_, index)); }

    // True means a row is ready to read, false that the statement has finished. Any other result
    // throws, including SQLITE_BUSY once the busy timeout has run out.
    bool step() override {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result == SQLITE_DONE) {
            return false;
        }
        raise(db_, result, "step");
    }

    // Runs the statement to its end, discarding rows. A constraint failure, such as a duplicate
    // key, is an expected answer and returns false with the statement reset for reuse; other
    // errors go on to the caller.
    bool try_execute() override {
        try {
            while (step()) {
            }
            return true;
        } catch (const DatabaseError& error) {
            if (error.code() == SQLITE_CONSTRAINT) {
                sqlite3_reset(statement_);
                return false;
            }
            throw;
        }
    }

    // Resetting alone keeps the bound values for the next run; clear_bindings turns them all back
    // to NULL.
    void reset(bool clear_bindings) override {
        sqlite3_reset(statement_);
        if (clear_bindings) {
            sqlite3_clear_bindings(statement_);
        }
    }

    [[nodiscard]] bool read_only() const override { return sqlite3_stmt_readonly(statement_) != 0; }

    [[nodiscard]] std::int64_t column_int64(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    [[nodiscard]] double column_double(int column) const override {
        return sqlite3_column_double(statement_, column);
    }
    [[nodiscard]] std::string column_text(int column) const override {
        const auto* text = sqlite3_column_text(statement_, column);
        // The size is asked for after the text, since fetching the text may convert the value and
        // change its byte count. Using the size rather than a terminator keeps embedded zero
        // bytes.
        const int size = sqlite3_column_bytes(statement_, column);
        if (text == nullptr) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    }
    [[nodiscard]] std::vector<std::uint8_t> column_blob(int column) const override {
        const auto* blob =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        const int size = sqlite3_column_bytes(statement_, column);
        // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give
        // an empty vector; column_is_null() tells them apart.
        if (blob == nullptr) {
            return {};
        }
        return std::vector<std::uint8_t>(blob, blob + size);
    }
    // Ask this before reading the column as another type: after a conversion SQLite no longer
    // defines the reported type.
    [[nodiscard]] bool column_is_null(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    [[nodiscard]] int column_count() const override { return sqlite3_column_count(statement_); }

  private:
    void check_bind(int result) const {
        if (result != SQLITE_OK) {
            raise(db_, result, "bind");
        }
    }

    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// Owns the database handle, the cached control statements and the state of one table watch. The
// update hook holds a raw pointer to this object, so the object must stay at its address while
// watching; copying is disabled.
class SqliteConnection final : public Connection {
  public:
    SqliteConnection(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    ~SqliteConnection() override {
        if (watching_) {
            sqlite3_update_hook(db_, nullptr, nullptr);
        }
        // The cached statements are finalized while the handle is still open; as a member, the map
        // would otherwise be emptied only after this body had closed it. sqlite3_close_v2 accepts
        // a null handle, and it defers the real close while statements handed out by prepare() are
        // still alive.
        control_.clear();
        sqlite3_close_v2(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    [[nodiscard]] Backend backend() const override { return Backend::Sqlite; }

    // Compiles the first statement in sql; text after it is ignored because no tail pointer is
    // taken. The length is passed along, so the view needs no terminator. The persistent flag
    // tells SQLite that the statement will be kept and reused.
    std::unique_ptr<StatementBackend> prepare(std::string_view sql, bool persistent) override {
        sqlite3_stmt* statement = nullptr;
        const int result =
            sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                               persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
        if (result != SQLITE_OK) {
            raise(db_, result, "prepare");
        }
        return std::make_unique<SqliteStatement>(db_, statement);
    }

    void exec(std::string_view sql) override {
        const std::string text(sql);  // sqlite3_exec needs a terminated string
        char* message = nullptr;
        const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
        if (result != SQLITE_OK) {
            // The message is copied before it is freed, as SQLite allocated it and the exception
            // needs the text afterwards.
            std::string what = message != nullptr ? message : sqlite3_errstr(result);
            sqlite3_free(message);
            throw DatabaseError(result & 0xff, "exec: " + what);
        }
    }

    void begin(int depth) override {
        // BEGIN IMMEDIATE takes the write lock at the start, so waiting for another writer happens
        // here rather than at the first write after some reads. Deeper levels can share one
        // savepoint name because SQLite resolves it to the most recent one.
        run_control(depth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
    }
    void commit(int depth) override { run_control(depth == 0 ? "COMMIT" : "RELEASE nested"); }
    void rollback(int depth) noexcept override {
        // A failed COMMIT may already have ended the transaction; ignore what ROLLBACK says.
        sqlite3_exec(db_, depth == 0 ? "ROLLBACK;" : "ROLLBACK TO nested; RELEASE nested;", nullptr,
                     nullptr, nullptr);
    }

    [[nodiscard]] std::int64_t last_insert_rowid() override {
        return sqlite3_last_insert_rowid(db_);
    }
    [[nodiscard]] int changes() const override { return sqlite3_changes(db_); }

    // Replaces the previous watch; an empty table name turns watching off. Changes made through
    // this connection arrive by the update hook as row ids, and commits by others are found by
    // look_for_changes().
    void watch(Watch watch) override {
        watch_ = std::move(watch);
        if (watch_.table.empty()) {
            sqlite3_update_hook(db_, nullptr, nullptr);
            watching_ = false;
            return;
        }
        // -1 means no version is known yet, so the look that follows only records a starting point
        // and does not report earlier commits as changes.
        data_version_ = -1;
        look_for_changes();  // from now on
        watching_ = true;
        sqlite3_update_hook(
            db_,
            [](void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
                auto& connection = *static_cast<SqliteConnection*>(self);
                // The hook fires for rows in any ordinary table of this connection, hence the name
                // check. It runs inside the writing step(), before the commit, so a reported row
                // may still be rolled back, and the callback must not use this connection.
                if (connection.watch_.own && connection.watch_.table == table) {
                    connection.watch_.own(rowid);
                }
            },
            this);
    }

    // PRAGMA data_version changes when another connection has committed.
    void look_for_changes() override {
        std::int64_t version = 0;
        {
            auto& statement = control("PRAGMA data_version");
            version = statement.step() ? statement.column_int64(0) : 0;
            // Resetting ends the read; a statement left on its row would keep a read transaction
            // open.
            statement.reset(false);
        }
        const bool changed = data_version_ >= 0 && version != data_version_;
        data_version_ = version;
        if (changed && watch_.elsewhere) {
            watch_.elsewhere(std::nullopt);
        }
    }

    // The participant's own writes are told apart by the participant itself.
    void own_writes(bool) override {}

    // One server process owns the file: there is nobody else to tell or hear.
    void listen(std::string_view, std::function<void(std::string_view)>) override {}
    void notify(std::string_view, std::string_view) override {}

    [[nodiscard]] Database::CheckpointResult checkpoint(bool restart) override {
        Database::CheckpointResult outcome;
        // PASSIVE copies what it can without waiting for readers or writers; RESTART also waits,
        // through the busy timeout, until readers have left the log so that the next writer can
        // start it from the beginning. Being busy is reported in the result, not thrown.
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

    [[nodiscard]] std::uintmax_t log_bytes() const override {
        std::error_code error;
        const auto size = std::filesystem::file_size(file_.string() + "-wal", error);
        // A log file that does not exist counts as 0 bytes, as does any other failure to read its
        // size.
        return error ? 0 : size;
    }

  private:
    // The transaction statements and the version look-up, compiled once.
    SqliteStatement& control(const char* sql) {
        auto found = control_.find(sql);
        if (found == control_.end()) {
            auto statement = prepare(sql, true);
            found = control_
                        .emplace(sql, std::unique_ptr<SqliteStatement>(
                                          static_cast<SqliteStatement*>(statement.release())))
                        .first;
        }
        return *found->second;
    }
    void run_control(const char* sql) {
        auto& statement = control(sql);
        try {
            while (statement.step()) {
            }
        } catch (...) {
            // The statement is shared through the cache, so it is reset on failure as well as on
            // success; otherwise it would stay in the state of this run for the next caller.
            statement.reset(false);
            throw;
        }
        statement.reset(false);
    }

    sqlite3* db_;
    std::filesystem::path file_;
    Watch watch_;
    bool watching_ = false;
    std::int64_t data_version_ = -1;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> control_;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::filesystem::path& file) {
    create_private(file);
    sqlite3* raw = nullptr;
    // FULLMUTEX makes SQLite serialize calls on this handle, so single calls from several threads
    // do not collide. Sequences such as step() and then reading columns still need a lock of the
    // caller's own.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(file.string().c_str(), &raw, flags, nullptr);
    // The connection owns the handle from here on, also when opening failed.
    auto connection = std::make_unique<SqliteConnection>(raw, file);
    if (result != SQLITE_OK) {
        throw DatabaseError(result & 0xff,
                            raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result));
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    sqlite3_extended_result_codes(raw, 0);
    connection->exec("PRAGMA journal_mode=WAL;");
    // In WAL mode this syncs at checkpoints rather than at each commit: a power cut may lose the
    // latest commits but does not corrupt the database.
    connection->exec("PRAGMA synchronous=NORMAL;");
    // A negative cache size counts KiB, not pages: 65536 KiB is 64 MiB.
    connection->exec("PRAGMA cache_size=-65536;");
    // Limits how large a log file stays on disk once it is reset; it does not stop the log from
    // growing past that while in use.
    connection->exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimitBytes) + ";");
    return connection;
}

}  // namespace devserver::storage::detail
