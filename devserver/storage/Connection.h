#pragma once

// What a database back end provides to storage::Database: one connection, its compiled
// statements, its transactions and what it can tell about changes made by others. Database holds
// the rules every back end shares (kept statements, nesting, the group-commit batch); a back end
// holds only what its engine does differently. Only Database.cpp and the back ends include this.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/storage/Database.h"

namespace devserver::storage::detail {

// One compiled statement. Parameters are numbered from 1, columns from 0.
class StatementBackend {
  public:
    virtual ~StatementBackend() = default;
    virtual void bind_int64(int index, std::int64_t value) = 0;
    virtual void bind_double(int index, double value) = 0;
    virtual void bind_text(int index, std::string_view text) = 0;
    virtual void bind_blob(int index, std::span<const std::uint8_t> blob) = 0;
    virtual void bind_null(int index) = 0;
    // true: a row is ready; false: finished. Throws DatabaseError.
    virtual bool step() = 0;
    // Runs to the end; a constraint violation returns false and leaves the connection usable
    // (and any open transaction as it was before the statement).
    virtual bool try_execute() = 0;
    // Ready to run again; with clear_bindings, every parameter is unbound too.
    virtual void reset(bool clear_bindings) = 0;
    [[nodiscard]] virtual bool read_only() const = 0;

    [[nodiscard]] virtual std::int64_t column_int64(int column) const = 0;
    [[nodiscard]] virtual double column_double(int column) const = 0;
    [[nodiscard]] virtual std::string column_text(int column) const = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> column_blob(int column) const = 0;
    [[nodiscard]] virtual bool column_is_null(int column) const = 0;
    [[nodiscard]] virtual int column_count() const = 0;
};

class Connection {
  public:
    virtual ~Connection() = default;
    [[nodiscard]] virtual Backend backend() const = 0;

    // persistent: the statement will be kept and reused.
    [[nodiscard]] virtual std::unique_ptr<StatementBackend> prepare(std::string_view sql,
                                                                    bool persistent) = 0;
    // Fixed SQL, several statements allowed.
    virtual void exec(std::string_view sql) = 0;

    // Transactions: depth is the depth before begin and after commit or rollback (0: the
    // outermost). SQLite's outermost one holds the database's one writer lock (BEGIN
    // IMMEDIATE); PostgreSQL's locks only the rows its statements lock.
    virtual void begin(int depth) = 0;
    virtual void commit(int depth) = 0;
    // Never throws; a failed COMMIT may already have ended the transaction.
    virtual void rollback(int depth) noexcept = 0;

    [[nodiscard]] virtual std::int64_t last_insert_rowid() = 0;
    [[nodiscard]] virtual int changes() const = 0;

    // Watching one table's rows (the participant of the group-commit batch). Changes made on
    // this connection are reported through `own` (SQLite: at once; PostgreSQL: when looked for),
    // changes committed by others through `elsewhere` with the row's id, or with no id when any
    // row may differ.
    struct Watch {
        std::string table;
        std::function<void(std::int64_t rowid)> own;
        std::function<void(std::optional<std::int64_t> rowid)> elsewhere;
    };
    // Starts (or, with an empty table, stops) watching; changes before this call are not told.
    virtual void watch(Watch watch) = 0;
    // Tells what others committed since the last look.
    virtual void look_for_changes() = 0;
    // The participant is about to write its own rows into the open batch (true) or is done
    // (false): those writes are not reported as changes.
    virtual void own_writes(bool writing) = 0;

    // See Database::listen() and notify(); heard notifications are told by look_for_changes().
    virtual void listen(std::string_view channel,
                        std::function<void(std::string_view payload)> listener) = 0;
    virtual void notify(std::string_view channel, std::string_view payload) = 0;

    [[nodiscard]] virtual Database::CheckpointResult checkpoint(bool restart) = 0;
    [[nodiscard]] virtual std::uintmax_t log_bytes() const = 0;
};

[[nodiscard]] std::unique_ptr<Connection> open_sqlite(const std::filesystem::path& file);
[[nodiscard]] std::unique_ptr<Connection> open_postgres(const std::string& address);

}  // namespace devserver::storage::detail
