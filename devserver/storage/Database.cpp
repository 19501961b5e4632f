/*
 * Wraps one back-end connection with the rules both engines share: reuse of compiled statements,
 * nested transactions and a group-commit batch. Opening picks the engine from the address and
 * brings the schema up to date before anyone gets the object. From then on transaction_depth_ and
 * the batch flags decide what a call does: prepare(), exec() and begin() first commit an open
 * batch that the caller is not part of. Batches end in end_batch(), which lets the participant
 * write its waiting rows, commits, and reports the outcome. Nothing here takes the mutex, so
 * callers hold it around each use.
 */
#include "devserver/storage/Database.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "devserver/storage/Connection.h"

namespace devserver::storage {
namespace {

// More distinct SQL texts than this are compiled per use rather than kept.
constexpr std::size_t kMaxKeptStatements = 512;
// How often a transaction runs at most when it keeps meeting deadlocks.
constexpr int kTransactionAttempts = 5;

}  // namespace

// The comparison is case-sensitive, and whatever lacks one of the two prefixes, an empty string
// included, counts as a file path.
bool is_postgres_address(std::string_view address) {
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

// --- Statement ---------------------------------------------------------------------------------

Database::Statement::Statement(std::unique_ptr<detail::StatementBackend> owned)
    : statement_(owned.get()), owned_(std::move(owned)) {}

// Borrows both the compiled statement and its in-use flag from the kept table, so the Statement
// must be gone before the Database is destroyed.
Database::Statement::Statement(detail::StatementBackend& kept, bool& kept_in_use)
    : statement_(&kept), kept_in_use_(&kept_in_use) {}

// The source is left with null pointers, so its destructor neither resets the statement nor frees
// the flag that now belongs to the new object.
Database::Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      owned_(std::move(other.owned_)),
      kept_in_use_(std::exchange(other.kept_in_use_, nullptr)) {}

Database::Statement& Database::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Gives back what this object held first; otherwise a kept statement would stay marked in
        // use for good and its text would be compiled afresh on each later prepare().
        release();
        statement_ = std::exchange(other.statement_, nullptr);
        owned_ = std::move(other.owned_);
        kept_in_use_ = std::exchange(other.kept_in_use_, nullptr);
    }
    return *this;
}

Database::Statement::~Statement() {
    release();
}

void Database::Statement::release() noexcept {
    if (kept_in_use_ != nullptr) {
        // Reset before the flag is cleared: the next borrower must find no half-read rows and no
        // values bound by this one. An owned statement skips this and is simply destroyed below.
        statement_->reset(true);
        *kept_in_use_ = false;
    }
    owned_.reset();
    statement_ = nullptr;
    kept_in_use_ = nullptr;
}

Database::Statement& Database::Statement::bind(int index, std::int64_t value) {
    statement_->bind_int64(index, value);
    return *this;
}

Database::Statement& Database::Statement::bind(int index, double value) {
    statement_->bind_double(index, value);
    return *this;
}

Database::Statement& Database::Statement::bind(int index, std::string_view text) {
    statement_->bind_text(index, text);
    return *this;
}

Database::Statement& Database::Statement::bind_blob(int index, std::span<const std::uint8_t> blob) {
    statement_->bind_blob(index, blob);
    return *this;
}

Database::Statement& Database::Statement::bind_null(int index) {
    statement_->bind_null(index);
    return *this;
}

bool Database::Statement::step() {
    return statement_->step();
}

void Database::Statement::execute() {
    while (step()) {
    }
}

bool Database::Statement::try_execute() {
    return statement_->try_execute();
}

void Database::Statement::reset() {
    // Bindings are cleared as well, so a loop that reuses the statement has to bind each parameter
    // again on every round.
    statement_->reset(true);
}

std::int64_t Database::Statement::column_int64(int column) const {
    return statement_->column_int64(column);
}

int Database::Statement::column_int(int column) const {
    // Narrows without a range check, so it suits only columns whose values fit an int; use
    // column_int64() for ids and large counters.
    return static_cast<int>(statement_->column_int64(column));
}

double Database::Statement::column_double(int column) const {
    return statement_->column_double(column);
}

std::string Database::Statement::column_text(int column) const {
    return statement_->column_text(column);
}

std::vector<std::uint8_t> Database::Statement::column_blob(int column) const {
    return statement_->column_blob(column);
}

bool Database::Statement::column_is_null(int column) const {
    return statement_->column_is_null(column);
}

int Database::Statement::column_count() const {
    return statement_->column_count();
}

// --- Database ----------------------------------------------------------------------------------

Database::Database(Key, std::unique_ptr<detail::Connection> connection)
    : connection_(std::move(connection)) {}

std::unique_ptr<Database> Database::open(const std::filesystem::path& file,
                                         std::vector<Migration> migrations) {
    const std::string address = file.string();
    const bool postgres = is_postgres_address(address);
    std::unique_ptr<detail::Connection> connection;
    try {
        connection = postgres ? detail::open_postgres(address) : detail::open_sqlite(file);
    } catch (const DatabaseError& error) {
        // Never the address itself: it may carry a password.
        spdlog::error("database {}: {}", postgres ? "(PostgreSQL)" : address, error.what());
        return nullptr;
    }
    auto db = std::make_unique<Database>(Key{}, std::move(connection));
    try {
        // Callers may pass migrations in any order, for example several lists joined together; a
        // later version can then rely on the tables of the earlier ones.
        std::sort(migrations.begin(), migrations.end(),
                  [](const Migration& a, const Migration& b) { return a.version < b.version; });
        // Runs even for an empty list, in which case it only makes sure that schema_migrations
        // exists.
        db->apply(migrations);
        if (!postgres) {
            // Migrations run before foreign keys are enforced: one that rebuilds a table drops
            // the old one without its dependants' cascades.
            db->exec("PRAGMA foreign_keys=ON;");
        }
    } catch (const DatabaseError& error) {
        spdlog::error("database {}: {}", postgres ? "(PostgreSQL)" : address, error.what());
        return nullptr;
    }
    return db;
}

Database::~Database() {
    // The last batch still calls the participant and the listener, so both must be alive here or
    // have been detached. Kept statements go next because they were compiled on the connection,
    // which is closed last.
    commit_batch();
    kept_.clear();
    connection_.reset();
}

Backend Database::backend() const {
    return connection_->backend();
}

void Database::leave_batch_for(bool read_only) {
    // Depth 1 with a batch open means that only the batch's own transaction is running. A write
    // from outside would become part of it and be lost if the batch rolled back, so the batch is
    // committed first. Reads may stay: on the same connection they see the batch's uncommitted
    // rows. A BatchMember stays too, and its transactions become savepoints at depth 2.
    if (batch_open_ && !batch_member_ && transaction_depth_ == 1 && !read_only) {
        commit_batch();
    }
}

Database::Statement Database::prepare(std::string_view sql) {
    auto found = kept_.find(sql);
    if (found != kept_.end() && !found->second.in_use) {
        leave_batch_for(found->second.statement->read_only());
        found->second.in_use = true;
        return Statement(*found->second.statement, found->second.in_use);
    }
    // A text that is already kept but busy gets a temporary second copy. Nothing is evicted, so
    // once 512 texts are kept, a new one is compiled on each use.
    const bool keep = found == kept_.end() && kept_.size() < kMaxKeptStatements;
    auto statement = connection_->prepare(sql, found == kept_.end());
    leave_batch_for(statement->read_only());
    if (keep) {
        // The Statement keeps the address of this entry's flag, which stays valid as the table
        // grows because unordered_map does not move its elements.
        auto& kept = kept_.emplace(std::string(sql), KeptStatement{std::move(statement), true})
                         .first->second;
        return Statement(*kept.statement, kept.in_use);
    }
    return Statement(std::move(statement));
}

void Database::exec(std::string_view sql) {
    // The text is not examined, so it is treated as a write even if it only reads.
    leave_batch_for(false);
    connection_->exec(sql);
    // Outside a transaction the SQL has committed by itself, so the participant hears of it as of
    // any other ended transaction; inside one, the call does nothing.
    transaction_ended();
}

bool Database::begin() {
    leave_batch_for(false);
    // Passes the depth before the increment: 0 opens a real transaction, 1 or more a savepoint. If
    // this throws, the depth is unchanged and there is nothing to roll back.
    connection_->begin(transaction_depth_);
    ++transaction_depth_;
    // Only an outermost transaction can be repeated, since a deadlock undoes the whole of it; a
    // savepoint's body cannot restore what the enclosing transaction did before.
    return transaction_depth_ == 1 && !batch_open_ && backend() == Backend::Postgres;
}

bool Database::run_again_after(const DatabaseError& error, int attempt) {
    // With a limit of 5, failures of attempts 1 to 4 lead to another run and the fifth is passed
    // on to the caller.
    if (error.code() != kDatabaseBusy || attempt >= kTransactionAttempts) {
        return false;
    }
    spdlog::debug("database: a transaction runs again after: {}", error.what());
    // A little longer each time, and not in step with the other side of a deadlock.
    std::uniform_int_distribution<int> spread(0, 500);
    // Attempt 1 waits 500 to 1000 microseconds, attempt 4 waits 2000 to 2500. The caller still
    // holds the connection's lock meanwhile, so longer pauses would hold up every other user.
    std::this_thread::sleep_for(std::chrono::microseconds(attempt * 500 + spread(random_)));
    return true;
}

void Database::lock_operation(std::int64_t operation) {
    if (backend() == Backend::Sqlite) {
        return;
    }
    // The advisory lock lasts until its transaction ends; outside one, that would be the end of
    // the SELECT itself, and the lock would protect nothing.
    if (transaction_depth_ == 0) {
        throw DatabaseError(kDatabaseMisuse, "lock_operation: outside a transaction");
    }
    auto lock = prepare("SELECT pg_advisory_xact_lock(?)");
    lock.bind(1, operation);
    lock.execute();
}

void Database::commit() {
    // The depth drops only after the commit succeeds. If it throws, the transaction still counts
    // as open, and the rollback() that follows acts on the right level.
    connection_->commit(transaction_depth_ - 1);
    --transaction_depth_;
    transaction_ended();
}

std::uint64_t Database::join_batch() {
    if (!batch_open_) {
        if (transaction_depth_ != 0) {
            throw DatabaseError(kDatabaseMisuse, "join_batch: inside a transaction");
        }
        // The flag is set after begin() succeeds, so a failed BEGIN leaves no batch marked open
        // and uses up no number. The first batch is number 1.
        begin();
        batch_open_ = true;
        ++batch_number_;
    }
    return batch_number_;
}

bool Database::commit_batch() {
    return end_batch(false);
}

bool Database::end_batch(bool just_looked) {
    if (!batch_open_) {
        return true;
    }
    // Cleared before the participant writes: its statements run at depth 1 outside any
    // BatchMember, and with the flag still set leave_batch_for() would try to commit this batch
    // again from within. ending_batch_ takes over in keeping transaction_ended() quiet.
    batch_open_ = false;
    ending_batch_ = true;
    bool committed = true;
    try {
        if (participant_ != nullptr) {
            // On SQLite nobody else can commit inside the write transaction: what was seen is all
            // there is. On PostgreSQL others commit meanwhile: the participant locks the rows it
            // writes and folds in what it finds changed there, so a look just before is as good.
            if (backend() == Backend::Sqlite || !just_looked) {
                look_for_changes_elsewhere();
            }
            // Keeps the participant from being told of its own rows through row_changed(). If
            // before_commit() throws a DatabaseError, rollback() switches this off.
            connection_->own_writes(true);
            participant_->before_commit(batch_number_);
            connection_->own_writes(false);
        }
        commit();
    } catch (const DatabaseError& error) {
        spdlog::error("database: a batch of writes failed and was rolled back: {}", error.what());
        rollback();
        committed = false;
    }
    ending_batch_ = false;
    // Called with the batch already closed, whatever the outcome, so a participant can drop or
    // keep its waiting writes according to committed. The listener hears after it.
    if (participant_ != nullptr) {
        participant_->after_commit(batch_number_, committed);
    }
    if (batch_listener_) {
        batch_listener_(batch_number_, committed);
    }
    return committed;
}

bool Database::commit_group() {
    bool looked = false;
    // With no transaction running, the look comes before has_pending() is asked, and PostgreSQL is
    // looked at even without a participant so that notifications are heard. If a batch is already
    // open, looked stays false and end_batch() does the looking itself.
    if (!batch_open_ && transaction_depth_ == 0 &&
        (participant_ != nullptr || backend() == Backend::Postgres)) {
        look_for_changes_elsewhere();
        looked = true;
        if (participant_ != nullptr && participant_->has_pending()) {
            (void)join_batch();
        }
    }
    return end_batch(looked);
}

void Database::set_batch_participant(BatchParticipant* participant, std::string table) {
    // Not owned: detach it with nullptr before it is destroyed. Detaching does not write what it
    // still has waiting.
    participant_ = participant;
    if (participant == nullptr) {
        connection_->watch({});
        return;
    }
    connection_->watch(detail::Connection::Watch{std::move(table),
                                                 [this](std::int64_t rowid) {
                                                     // Reads the member rather than capturing the
                                                     // argument, so a change reported after detaching
                                                     // reaches nobody.
                                                     if (participant_ != nullptr) {
                                                         participant_->row_changed(rowid);
                                                     }
                                                 },
                                                 [this](std::optional<std::int64_t> rowid) {
                                                     if (participant_ == nullptr) {
                                                         return;
                                                     }
                                                     if (rowid) {
                                                         participant_->row_changed(*rowid);
                                                     } else {
                                                         participant_->changed_elsewhere();
                                                     }
                                                 }});
}

void Database::look_for_changes_elsewhere() {
    connection_->look_for_changes();
}

void Database::look_for_changes() {
    if (backend() == Backend::Postgres) {
        connection_->look_for_changes();
    }
}

void Database::transaction_ended() {
    // Savepoints and batches are left out: a savepoint's changes may still be undone by the
    // enclosing transaction, and a batch reports through after_commit().
    if (transaction_depth_ == 0 && !batch_open_ && !ending_batch_ && participant_ != nullptr) {
        if (backend() == Backend::Postgres) {
            // PostgreSQL tells a connection's own changes only when asked.
            connection_->look_for_changes();
        }
        participant_->transaction_ended();
    }
}

void Database::set_batch_listener(std::function<void(std::uint64_t, bool)> listener) {
    batch_listener_ = std::move(listener);
}

void Database::rollback() noexcept {
    if (transaction_depth_ > 0) {
        // A throw may have come from the participant's writes, so reporting is turned back on
        // before anything else happens on the connection.
        connection_->own_writes(false);
        connection_->rollback(transaction_depth_ - 1);
        --transaction_depth_;
    }
    transaction_ended();
}

void Database::listen(std::string_view channel,
                      std::function<void(std::string_view payload)> listener) {
    connection_->listen(channel, std::move(listener));
}

void Database::notify(std::string_view channel, std::string_view payload) {
    connection_->notify(channel, payload);
}

Database::CheckpointResult Database::checkpoint(bool restart) {
    return connection_->checkpoint(restart);
}

std::uintmax_t Database::log_bytes() const {
    return connection_->log_bytes();
}

std::int64_t Database::last_insert_rowid() const {
    return connection_->last_insert_rowid();
}

int Database::changes() const {
    return connection_->changes();
}

int Database::schema_version() {
    auto statement = prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return statement.step() ? statement.column_int(0) : 0;
}

void Database::apply(const std::vector<Migration>& migrations) {
    exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL);");
    const bool postgres = backend() == Backend::Postgres;
    for (const Migration& migration : migrations) {
        // The check, the change and its record share one transaction, so a migration is never
        // applied without being recorded. With versions 1 and 2 recorded and 1 to 3 given, the
        // first two return at the check and commit nothing; only 3 runs.
        transaction([&] {
            auto seen = prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
            seen.bind(1, migration.version);
            if (seen.step()) {
                return;
            }
            exec(postgres && !migration.postgres_sql.empty() ? migration.postgres_sql
                                                             : migration.sql);
            auto record =
                prepare(dialect("INSERT INTO schema_migrations(version, name, applied_at)"
                                " VALUES(?, ?, strftime('%s','now'))",
                                "INSERT INTO schema_migrations(version, name, applied_at)"
                                " VALUES(?, ?, CAST(EXTRACT(EPOCH FROM now()) AS BIGINT))"));
            record.bind(1, migration.version).bind(2, migration.name);
            record.execute();
            spdlog::info("database: applied migration {} {}", migration.version, migration.name);
        });
    }
}

}  // namespace devserver::storage
