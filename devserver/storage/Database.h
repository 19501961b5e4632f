#pragma once

// A thin RAII wrapper over one SQLite connection.
//
// The file is opened in WAL mode with foreign keys on and a busy timeout, so the server and an
// admin command in another process can use the same file at once. Every statement takes its
// values through bound parameters; SQL text is only ever a fixed literal of the caller.
//
// Threads: one connection is shared by the whole process. Hold `std::scoped_lock lock(db.mutex())`
// around every use of it — a statement from prepare() to its last step, or a whole transaction().
// Neither prepare() nor transaction() locks by itself, so a locked caller may nest them freely.
//
// Errors: a failing SQLite call throws DatabaseError (disk full, SQL typo, a broken file). The one
// failure callers expect — a UNIQUE or other constraint refusing a row — is a value: see
// Statement::try_execute().

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver::storage {

struct Migration {
    int version;
    std::string_view name;
    std::string_view sql;  // may hold several statements
};

class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    // The SQLite primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...).
    [[nodiscard]] int code() const { return code_; }

  private:
    int code_;
};

class Database {
  public:
    class Statement {
      public:
        Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        // Parameters are numbered from 1, as in SQLite.
        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
        Statement& bind(int index, double value);
        Statement& bind(int index, std::string_view text);
        Statement& bind(int index, const char* text) { return bind(index, std::string_view{text}); }
        Statement& bind(int index, const std::string& text) {
            return bind(index, std::string_view{text});
        }
        Statement& bind_blob(int index, std::span<const std::uint8_t> blob);
        Statement& bind_null(int index);

        // true: a row is ready for column_*(); false: the statement has finished.
        [[nodiscard]] bool step();
        // Runs the statement to its end, ignoring rows.
        void execute();
        // Like execute(), but a constraint violation (a duplicate UNIQUE key, a failed CHECK or
        // foreign key) returns false instead of throwing.
        [[nodiscard]] bool try_execute();
        // Ready to run again with new bindings.
        void reset();

        // Columns are numbered from 0, as in SQLite.
        [[nodiscard]] std::int64_t column_int64(int column) const;
        [[nodiscard]] int column_int(int column) const;
        [[nodiscard]] double column_double(int column) const;
        [[nodiscard]] std::string column_text(int column) const;
        [[nodiscard]] std::vector<std::uint8_t> column_blob(int column) const;
        [[nodiscard]] bool column_is_null(int column) const;
        [[nodiscard]] int column_count() const;

      private:
        void check_bind(int result) const;

        sqlite3* db_ = nullptr;
        sqlite3_stmt* statement_ = nullptr;
    };

    // Opens or creates the file and applies, in version order, every migration whose version is
    // not yet in schema_migrations, each in its own transaction. Returns nullptr (after logging
    // why) when the file cannot be opened or a migration fails; a failed migration leaves the
    // file as it was before that migration.
    [[nodiscard]] static std::unique_ptr<Database> open(const std::filesystem::path& file,
                                                        std::vector<Migration> migrations);

    // Only open() makes one; the key keeps the constructor out of other hands.
    class Key {
        friend class Database;
        Key() = default;
    };
    Database(Key, sqlite3* db) : db_(db) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    [[nodiscard]] Statement prepare(std::string_view sql);
    // Runs fixed SQL (several statements allowed). Never pass text built from input.
    void exec(std::string_view sql);

    // BEGIN IMMEDIATE ... COMMIT around body(); ROLLBACK and rethrow when body throws. Inside an
    // open transaction it nests as a savepoint, so helpers may open their own. Returns what body
    // returns.
    template <class F>
    auto transaction(F&& body) {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                std::forward<F>(body)();
                commit();
            } else {
                auto result = std::forward<F>(body)();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // The lock every user of this connection holds (see the note at the top).
    [[nodiscard]] std::mutex& mutex() { return mutex_; }

    [[nodiscard]] std::int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;
    // The highest applied migration version (0 for a fresh file).
    [[nodiscard]] int schema_version();

  private:
    void apply(const std::vector<Migration>& migrations);
    void begin();
    void commit();
    void rollback() noexcept;

    sqlite3* db_ = nullptr;
    int transaction_depth_ = 0;
    std::mutex mutex_;
};

// The realtime half's tables: versions 1..99.
[[nodiscard]] std::vector<Migration> core_migrations();

}  // namespace devserver::storage
