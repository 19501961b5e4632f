#pragma once

// One connection to the game's database, behind one interface for its two back ends:
//
// - SQLite (the default): a file opened in WAL mode with foreign keys on and a busy timeout, so
//   the server and an admin command in another process can use the same file at once.
// - PostgreSQL (an address "postgresql://..." or "postgres://..." given instead of a file),
//   through libpq. The same SQL texts run on both wherever the two agree; a query that must
//   differ names both forms (dialect()). Parameters are written "?" for both, as SQLite takes
//   them, and numbered for PostgreSQL when compiled. Unlike SQLite's, whose outermost
//   transaction is the database's one writer, a PostgreSQL transaction is READ COMMITTED and
//   locks only the rows it touches, so that the processes sharing the database write side by
//   side: a read that a write depends on locks its rows (the PostgreSQL form of the query says
//   FOR UPDATE), a row made once is made under a unique key (ON CONFLICT), and an operation that
//   must happen once across the processes takes lock_operation(). An outermost transaction that
//   meets a deadlock or a serialization failure is rolled back and run again (see transaction()).
//
// Every statement takes its values through bound parameters; SQL text is only ever a fixed
// literal of the caller.
//
// Threads: one connection is shared by the whole process. Hold `std::scoped_lock lock(db.mutex())`
// around every use of it — a statement from prepare() to its last step, or a whole transaction().
// Neither prepare() nor transaction() locks by itself, so a locked caller may nest them freely.
//
// Statements are compiled once per SQL text and kept: prepare() hands out the kept statement
// when it is free (a fresh one when the same text is already in use further up the stack), and
// a finished Statement resets it for the next caller instead of throwing it away.
//
// Errors: a failing call throws DatabaseError (disk full, SQL typo, a broken file, a lost
// server). The one failure callers expect — a UNIQUE or other constraint refusing a row — is a
// value: see Statement::try_execute().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace devserver::storage {

namespace detail {
class Connection;
class StatementBackend;
}  // namespace detail

enum class Backend { Sqlite, Postgres };

// Whether a database address names a PostgreSQL server rather than a file.
[[nodiscard]] bool is_postgres_address(std::string_view address);
// Whether a PostgreSQL address carries a password (which a command line shows to every user of
// the machine).
[[nodiscard]] bool address_carries_password(const std::string& address);

// The largest a write-ahead log file is left at after the log starts over.
inline constexpr std::int64_t kJournalSizeLimitBytes = 4 << 20;

struct Migration {
    int version;
    std::string_view name;
    std::string_view sql;  // may hold several statements
    // The same change for PostgreSQL; empty when `sql` serves both.
    std::string_view postgres_sql = {};
};

// The error codes DatabaseError carries, whatever the back end (SQLite's primary result codes;
// a PostgreSQL error is mapped onto them by its class).
inline constexpr int kDatabaseFailed = 1;
inline constexpr int kDatabaseBusy = 5;
inline constexpr int kDatabaseConstraint = 19;
inline constexpr int kDatabaseMisuse = 21;

class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    // One of the kDatabase* codes (SQLite's primary result codes).
    [[nodiscard]] int code() const { return code_; }

  private:
    int code_;
};

class Database {
  public:
    class Statement {
      public:
        // A statement of its own: finalized at the end.
        explicit Statement(std::unique_ptr<detail::StatementBackend> owned);
        // A kept statement: reset and marked free at the end instead of finalized.
        Statement(detail::StatementBackend& kept, bool& kept_in_use);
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
        void release() noexcept;

        detail::StatementBackend* statement_ = nullptr;
        std::unique_ptr<detail::StatementBackend> owned_;
        bool* kept_in_use_ = nullptr;
    };

    // Opens or creates the file (or connects to the PostgreSQL server an address names) and
    // applies, in version order, every migration whose version is not yet in
    // schema_migrations, each in its own transaction. Returns nullptr (after logging why) when
    // the database cannot be opened or a migration fails; a failed migration leaves the database
    // as it was before that migration.
    [[nodiscard]] static std::unique_ptr<Database> open(const std::filesystem::path& file,
                                                        std::vector<Migration> migrations);

    // Only open() makes one; the key keeps the constructor out of other hands.
    class Key {
        friend class Database;
        Key() = default;
    };
    Database(Key, std::unique_ptr<detail::Connection> connection);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    [[nodiscard]] Backend backend() const;
    // The form of a query for this database's back end, for the few that differ.
    [[nodiscard]] std::string_view dialect(std::string_view sqlite,
                                           std::string_view postgres) const {
        return backend() == Backend::Sqlite ? sqlite : postgres;
    }

    [[nodiscard]] Statement prepare(std::string_view sql);
    // Runs fixed SQL (several statements allowed). Never pass text built from input.
    void exec(std::string_view sql);

    // BEGIN IMMEDIATE ... COMMIT around body(); ROLLBACK and rethrow when body throws. Inside an
    // open transaction it nests as a savepoint, so helpers may open their own. Returns what body
    // returns. On PostgreSQL an outermost transaction that fails for a deadlock or a
    // serialization failure (kDatabaseBusy) is rolled back and body runs again, a few times at
    // most: body's effects outside the database must bear that (or wait until it returns).
    template <class F>
    auto transaction(F&& body) {
        for (int attempt = 1;; ++attempt) {
            const bool may_run_again = begin();
            try {
                if constexpr (std::is_void_v<decltype(body())>) {
                    body();
                    commit();
                    return;
                } else {
                    auto result = body();
                    commit();
                    return result;
                }
            } catch (const DatabaseError& error) {
                rollback();
                if (!may_run_again || !run_again_after(error, attempt)) {
                    throw;
                }
            } catch (...) {
                rollback();
                throw;
            }
        }
    }

    // Inside a transaction: waits until no other transaction on the database holds the lock of
    // `operation` (a fixed number of the caller's), and holds it until this one ends, so that
    // the operation happens once across every process sharing the database. Whatever decided
    // that it is due must be read again after it. Nothing to do on SQLite, whose writer is alone.
    void lock_operation(std::int64_t operation);

    // The shared batch of group commit (see GroupCommit.h); the caller holds the lock for all
    // of these. join_batch() opens the batch unless one is open and returns its number; work
    // done inside a BatchMember joins it, and its transactions nest inside as savepoints.
    [[nodiscard]] std::uint64_t join_batch();
    class BatchMember {
      public:
        explicit BatchMember(Database& db) : db_(db) { db_.batch_member_ = true; }
        ~BatchMember() { db_.batch_member_ = false; }
        BatchMember(const BatchMember&) = delete;
        BatchMember& operator=(const BatchMember&) = delete;

      private:
        Database& db_;
    };
    // Commits the open batch (rolls it back when the commit fails); false when it failed.
    // Harmless when none is open. Any other writer calls it by itself first.
    bool commit_batch();
    // The committer's turn: opens a batch when the participant has writes waiting, then
    // commits whatever is open.
    bool commit_group();
    // The number the batch that ends next will carry (the open one, or the one opened next).
    [[nodiscard]] std::uint64_t next_batch_number() const {
        return batch_open_ ? batch_number_ : batch_number_ + 1;
    }
    // Told the number and outcome of every batch that ends.
    void set_batch_listener(std::function<void(std::uint64_t batch, bool committed)> listener);

    // Writes kept in memory and written into each batch by their owner (see BatchParticipant),
    // which is also told of every change anyone else makes to the rows of `table` (keyed by
    // an integer primary key; on PostgreSQL a table whose migration records its changes, see
    // Migrations.cpp). nullptr detaches it. The caller holds the lock.
    class BatchParticipant {
      public:
        virtual ~BatchParticipant() = default;
        // Whether writes wait for a batch.
        [[nodiscard]] virtual bool has_pending() const = 0;
        // Inside the batch's transaction, just before its COMMIT: write what waits. A throw fails
        // the batch.
        virtual void before_commit(std::uint64_t batch) = 0;
        virtual void after_commit(std::uint64_t batch, bool committed) = 0;
        // A row of the watched table was inserted, updated or deleted on this connection.
        virtual void row_changed(std::int64_t rowid) = 0;
        // Another connection committed changes: any row may differ.
        virtual void changed_elsewhere() = 0;
        // An outermost transaction other than a batch has ended (committed or rolled back).
        virtual void transaction_ended() = 0;
    };
    void set_batch_participant(BatchParticipant* participant, std::string table);

    // Tells the participant now what others changed since the last look (the committer looks on
    // every turn). PostgreSQL only: on SQLite the participant hears its own connection's changes
    // at once, and another process's are looked for before the next batch writes.
    void look_for_changes();

    // Copies the write-ahead log into the database file (PRAGMA wal_checkpoint); restart also
    // waits for the other connections so that the next write starts the log from its beginning.
    // PostgreSQL keeps its own log: nothing to do there.
    struct CheckpointResult {
        bool busy = false;      // another connection was in the way
        int log_frames = 0;     // pages in the log
        int copied_frames = 0;  // of those, copied into the database file
    };
    CheckpointResult checkpoint(bool restart);
    // The size of the write-ahead log file (0 when there is none).
    [[nodiscard]] std::uintmax_t log_bytes() const;

    // Notifications between the processes sharing a database (PostgreSQL's LISTEN and NOTIFY;
    // on SQLite, whose file one server process owns, nobody else hears them and listen() is
    // never called back). The caller holds the lock for both. notify() inside a transaction is
    // delivered when it commits, and never when it rolls back. A listener hears every
    // notification of its channel from other connections, under the database lock, when this
    // connection next looks for changes (the committer's turn, every few milliseconds, and the
    // end of each transaction): it must not take the lock itself. `channel` is a fixed name of
    // the caller's. An empty listener stops listening.
    void listen(std::string_view channel, std::function<void(std::string_view payload)> listener);
    void notify(std::string_view channel, std::string_view payload);

    // The lock every user of this connection holds (see the note at the top).
    [[nodiscard]] std::mutex& mutex() { return mutex_; }

    // The id the last INSERT gave. On PostgreSQL it is the last number any sequence gave on
    // this connection (lastval()), which a trigger's own insert also moves: call it right after
    // the INSERT of a table with an identity id (accounts, seasons, ...), before anything else.
    [[nodiscard]] std::int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;
    // The highest applied migration version (0 for a fresh file).
    [[nodiscard]] int schema_version();

  private:
    // Tells the participant when another connection committed since the last look.
    void look_for_changes_elsewhere();
    void transaction_ended();
    void apply(const std::vector<Migration>& migrations);
    // true when the transaction begun is one that may run again (see transaction()).
    bool begin();
    void commit();
    void rollback() noexcept;
    // Whether a transaction that failed with `error` on its attempt-th run runs again (after a
    // short pause).
    [[nodiscard]] bool run_again_after(const DatabaseError& error, int attempt);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    struct KeptStatement {
        std::unique_ptr<detail::StatementBackend> statement;
        bool in_use = false;
    };
    // commit_batch(); just_looked: the changes of others were looked for a moment ago.
    bool end_batch(bool just_looked);
    // Commits the open batch first when a write outside it would otherwise join it.
    void leave_batch_for(bool read_only);

    std::unique_ptr<detail::Connection> connection_;
    int transaction_depth_ = 0;
    // Keyed by SQL text; only ever fixed literals of the callers, so the table stays small.
    std::unordered_map<std::string, KeptStatement, TextHash, std::equal_to<>> kept_;
    bool batch_open_ = false;
    bool batch_member_ = false;
    std::uint64_t batch_number_ = 0;
    std::function<void(std::uint64_t, bool)> batch_listener_;
    BatchParticipant* participant_ = nullptr;
    bool ending_batch_ = false;
    std::minstd_rand random_{std::random_device{}()};
    std::mutex mutex_;
};

// The realtime half's tables: versions 1..99.
[[nodiscard]] std::vector<Migration> core_migrations();

}  // namespace devserver::storage
