// The PostgreSQL back end: one libpq connection.
//
// SQL texts are the callers' fixed literals with "?" parameters; each is numbered ($1, $2, ...)
// once and compiled on the server (PQprepare) the first time it runs with a given set of
// parameter types. Values travel as text with their types named (bigint, double precision) or,
// for text, left for the server to infer from where they are used (so a text compared with a
// case-insensitive column compares without case). Rows come back as text and are read as the
// caller asks.
//
// Writers: a transaction is READ COMMITTED and locks only the rows it touches (the callers'
// SELECT ... FOR UPDATE, unique keys, ON CONFLICT), so writers of different processes commit side
// by side; a lone write outside any transaction commits by itself. What must happen once across
// the processes takes its own lock (Database::lock_operation()). The outermost transaction that
// meets a deadlock or a serialization failure is run again by Database::transaction().
//
// Changes to a watched table are recorded by a trigger into row_changes (see the migrations),
// each with the id of the transaction that made it. Since transactions commit in any order, the
// records' numbers do not rise in commit order: a record with a lower number may become visible
// after one with a higher number was read. The reader therefore goes by transactions instead: a
// transaction's records all become visible at once, when it commits, and every transaction older
// than a snapshot's xmin has ended. Each look reads the records of the transactions from the last
// look's xmin on, tells those of transactions it has not told yet, and moves on to the new xmin.
// The process's own writes of the records it holds (own_writes()) are not recorded at all: the
// process knows them, and another process that holds the same player (for the moment of a handoff)
// finds the row changed when it locks the row to write it (see PlayerStates).

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <spdlog/spdlog.h>

#include "devserver/storage/Connection.h"

namespace devserver::storage::detail {
namespace {

constexpr std::string_view kBegin = "BEGIN ISOLATION LEVEL READ COMMITTED";
// Parameter types (pg_type OIDs).
constexpr Oid kUnknownType = 0;
constexpr Oid kInt8Type = 20;
constexpr Oid kFloat8Type = 701;
constexpr Oid kByteaType = 17;
// Change records older than this are removed now and then; every process reads them within
// milliseconds.
constexpr int kPruneEveryLooks = 10'000;

int error_code_of(const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr) {
        return kDatabaseFailed;
    }
    const std::string_view sqlstate(state);
    if (sqlstate.starts_with("23")) {
        return kDatabaseConstraint;
    }
    // Serialization failures, deadlocks, a lock not available.
    if (sqlstate.starts_with("40") || sqlstate == "55P03") {
        return kDatabaseBusy;
    }
    return kDatabaseFailed;
}

// Owns one PGresult.
struct Result {
    PGresult* result = nullptr;
    Result() = default;
    explicit Result(PGresult* r) : result(r) {}
    Result(Result&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    Result& operator=(Result&& other) noexcept {
        if (this != &other) {
            PQclear(result);
            result = std::exchange(other.result, nullptr);
        }
        return *this;
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(result); }
};

// Raises unless the result reports success.
void check(PGconn* connection, const Result& result, std::string_view doing) {
    const auto status =
        result.result != nullptr ? PQresultStatus(result.result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return;
    }
    std::string what(doing);
    what += ": ";
    what +=
        result.result != nullptr ? PQresultErrorMessage(result.result) : PQerrorMessage(connection);
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) {
        what.pop_back();
    }
    throw DatabaseError(error_code_of(result.result), what);
}

// "?" parameters numbered as PostgreSQL writes them, outside quoted text and names.
std::string numbered(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            // "?NNN": that parameter, as SQLite numbers it.
            int number = 0;
            out += '$';
            while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
                number = number * 10 + (sql[++i] - '0');
                out += sql[i];
            }
            count = std::max(count, number);
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

bool starts_with_word(std::string_view sql, std::string_view word) {
    std::size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n' || sql[i] == '\t' || sql[i] == '(')) {
        ++i;
    }
    if (sql.size() - i < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        const char c = sql[i + k];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != word[k]) {
            return false;
        }
    }
    return true;
}

class PostgresConnection;

class PostgresStatement final : public StatementBackend {
  public:
    PostgresStatement(PostgresConnection& connection, std::string_view sql);

    void bind_int64(int index, std::int64_t value) override {
        set(index, std::to_string(value), kInt8Type);
    }
    void bind_double(int index, double value) override {
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, error == std::errc{} ? end : buffer);
        if (text == "inf") {
            text = "Infinity";
        } else if (text == "-inf") {
            text = "-Infinity";
        } else if (text == "nan" || text == "-nan") {
            text = "NaN";
        }
        set(index, std::move(text), kFloat8Type);
    }
    void bind_text(int index, std::string_view text) override {
        set(index, std::string(text), kUnknownType);
    }
    void bind_blob(int index, std::span<const std::uint8_t> blob) override {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text = "\\x";
        for (const auto byte : blob) {
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        }
        set(index, std::move(text), kByteaType);
    }
    // A NULL fits any type: the parameter keeps the type it last had, so that the statement is
    // not compiled again (and "SELECT ?" keeps a type to give its NULL).
    void bind_null(int index) override {
        slot(index);
        values_[static_cast<std::size_t>(index - 1)].reset();
    }

    bool step() override;
    bool try_execute() override;
    void reset(bool clear_bindings) override {
        result_ = Result{};
        row_ = -1;
        if (clear_bindings) {
            // Unbound parameters are NULL, of the type they last had (see bind_null()).
            for (auto& value : values_) {
                value.reset();
            }
        }
    }
    [[nodiscard]] bool read_only() const override { return read_only_; }

    [[nodiscard]] std::int64_t column_int64(int column) const override {
        const char* text = value(column);
        if (text == nullptr) {
            return 0;
        }
        const std::string_view view(text);
        if (view == "t") {
            return 1;
        }
        if (view == "f") {
            return 0;
        }
        std::int64_t out = 0;
        const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), out);
        if (error == std::errc{} && end == view.data() + view.size()) {
            return out;
        }
        // A fractional or huge number, read as SQLite does: truncated towards zero.
        return static_cast<std::int64_t>(std::strtod(text, nullptr));
    }
    [[nodiscard]] double column_double(int column) const override {
        const char* text = value(column);
        if (text == nullptr) {
            return 0;
        }
        const std::string_view view(text);
        if (view == "t") {
            return 1;
        }
        if (view == "f") {
            return 0;
        }
        return std::strtod(text, nullptr);
    }
    [[nodiscard]] std::string column_text(int column) const override {
        const char* text = value(column);
        if (text == nullptr) {
            return {};
        }
        return std::string(text,
                           static_cast<std::size_t>(PQgetlength(result_.result, row_, column)));
    }
    [[nodiscard]] std::vector<std::uint8_t> column_blob(int column) const override {
        const char* text = value(column);
        if (text == nullptr) {
            return {};
        }
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (raw == nullptr) {
            return {};
        }
        std::vector<std::uint8_t> out(raw, raw + size);
        PQfreemem(raw);
        return out;
    }
    [[nodiscard]] bool column_is_null(int column) const override {
        return value(column) == nullptr;
    }
    [[nodiscard]] int column_count() const override {
        return result_.result != nullptr ? PQnfields(result_.result) : 0;
    }

  private:
    void slot(int index) {
        if (index < 1 || index > parameters_) {
            throw DatabaseError(kDatabaseMisuse, "bind: no parameter " + std::to_string(index));
        }
    }
    void set(int index, std::string text, Oid type) {
        slot(index);
        values_[static_cast<std::size_t>(index - 1)] = std::move(text);
        types_[static_cast<std::size_t>(index - 1)] = type;
    }
    [[nodiscard]] const char* value(int column) const {
        if (result_.result == nullptr || row_ < 0 || row_ >= PQntuples(result_.result) ||
            column < 0 || column >= PQnfields(result_.result) ||
            PQgetisnull(result_.result, row_, column) != 0) {
            return nullptr;
        }
        return PQgetvalue(result_.result, row_, column);
    }
    void run();

    PostgresConnection& connection_;
    std::string sql_;
    int parameters_ = 0;
    bool read_only_ = false;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    Result result_;
    int row_ = -1;
};

class PostgresConnection final : public Connection {
  public:
    explicit PostgresConnection(PGconn* connection) : connection_(connection) {}
    ~PostgresConnection() override { PQfinish(connection_); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    [[nodiscard]] Backend backend() const override { return Backend::Postgres; }

    std::unique_ptr<StatementBackend> prepare(std::string_view sql, bool) override {
        return std::make_unique<PostgresStatement>(*this, sql);
    }

    // Several statements outside a transaction run as one (PQexec's implicit transaction).
    void exec(std::string_view sql) override { simple(sql, "exec"); }

    // The outermost BEGIN is sent with the transaction's first statement (in one round trip
    // when that is a fixed text); a transaction that ran none ends without a word.
    void begin(int depth) override {
        if (depth == 0) {
            begin_pending_ = true;
        } else {
            simple("SAVEPOINT nested", "begin");
        }
        depth_ = depth + 1;
    }
    void commit(int depth) override {
        if (depth == 0 && begin_pending_) {
            begin_pending_ = false;
            own_writes_ending_ = false;
            depth_ = 0;
            return;
        }
        if (depth == 0) {
            // SET LOCAL ends with the transaction: a pending end of own writes goes unsaid.
            own_writes_ending_ = false;
            Result result(PQexec(connection_, "COMMIT"));
            check(connection_, result, "commit");
            depth_ = 0;
            // A transaction that met an error ends in ROLLBACK however it is ended.
            if (std::string_view(PQcmdStatus(result.result)) == "ROLLBACK") {
                throw DatabaseError(kDatabaseFailed, "commit: the transaction was rolled back");
            }
        } else {
            simple("RELEASE nested", "commit");
            depth_ = depth;
        }
    }
    void rollback(int depth) noexcept override {
        if (depth == 0) {
            own_writes_ending_ = false;
            if (std::exchange(begin_pending_, false)) {
                depth_ = 0;
                return;
            }
        }
        Result result(
            PQexec(connection_, depth == 0 ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested"));
        depth_ = depth;
    }

    [[nodiscard]] std::int64_t last_insert_rowid() override {
        if (depth_ > 0) {
            simple("SAVEPOINT last_id", "last id");
        }
        Result result(PQexec(connection_, "SELECT lastval()"));
        const bool ok = PQresultStatus(result.result) == PGRES_TUPLES_OK;
        if (depth_ > 0) {
            // lastval() fails when no sequence was used yet; that must not spoil the transaction.
            simple(ok ? "RELEASE last_id" : "ROLLBACK TO last_id; RELEASE last_id", "last id");
        }
        return ok ? std::strtoll(PQgetvalue(result.result, 0, 0), nullptr, 10) : 0;
    }
    [[nodiscard]] int changes() const override { return changes_; }

    void watch(Watch watch) override {
        watch_ = std::move(watch);
        told_.clear();
        if (watch_.table.empty()) {
            return;
        }
        // What is there already counts as told.
        read_changes([](std::int64_t) {});
    }

    void look_for_changes() override {
        hear_notifications();
        if (watch_.table.empty()) {
            return;
        }
        read_changes([this](std::int64_t row) {
            if (watch_.elsewhere) {
                watch_.elsewhere(row);
            }
        });
        if (++looks_ % kPruneEveryLooks == 0 && depth_ == 0) {
            simple("DELETE FROM row_changes WHERE changed_at < now() - interval '10 minutes'",
                   "prune changes");
        }
    }

    // The end of own writes is said with the next statement, if any comes before COMMIT.
    void own_writes(bool writing) override {
        if (watch_.table.empty() || depth_ == 0) {
            return;
        }
        if (writing) {
            own_writes_ending_ = false;
            simple("SET LOCAL delvora.own_writes = 'on'", "own writes");
        } else {
            own_writes_ending_ = true;
        }
    }

    void listen(std::string_view channel,
                std::function<void(std::string_view payload)> listener) override {
        const std::string name(channel);
        char* quoted = PQescapeIdentifier(connection_, name.data(), name.size());
        if (quoted == nullptr) {
            throw DatabaseError(kDatabaseMisuse, "listen: " + name);
        }
        const std::string sql = std::string(listener ? "LISTEN " : "UNLISTEN ") + quoted;
        PQfreemem(quoted);
        simple(sql, "listen");
        if (listener) {
            listeners_[name] = std::move(listener);
        } else {
            listeners_.erase(name);
        }
    }

    void notify(std::string_view channel, std::string_view payload) override {
        before_statement();  // told when the transaction commits
        const std::string name(channel);
        const std::string text(payload);
        const char* values[] = {name.c_str(), text.c_str()};
        Result result(PQexecParams(connection_, "SELECT pg_notify($1, $2)", 2, nullptr, values,
                                   nullptr, nullptr, 0));
        check(connection_, result, "notify");
    }

    [[nodiscard]] Database::CheckpointResult checkpoint(bool) override { return {}; }
    [[nodiscard]] std::uintmax_t log_bytes() const override { return 0; }

    // --- for PostgresStatement ---

    [[nodiscard]] int depth() const { return depth_; }
    void set_changes(int changes) { changes_ = changes; }
    [[nodiscard]] PGconn* raw() { return connection_; }

    // The server-side name of a statement compiled with these parameter types.
    const std::string& compiled(const std::string& sql, const std::vector<Oid>& types) {
        std::string key = sql;
        key += '\0';
        for (const Oid type : types) {
            key += std::to_string(type);
            key += ',';
        }
        auto found = compiled_.find(key);
        if (found != compiled_.end()) {
            return found->second;
        }
        std::string name = "s" + std::to_string(compiled_.size() + 1);
        Result result(PQprepare(connection_, name.c_str(), sql.c_str(),
                                static_cast<int>(types.size()), types.data()));
        check(connection_, result, "prepare");
        return compiled_.emplace(std::move(key), std::move(name)).first->second;
    }

    void simple(std::string_view sql, std::string_view doing) {
        std::string text = pending_statements();
        text += sql;
        Result result(PQexec(connection_, text.c_str()));
        check(connection_, result, doing);
    }

    // Sends what the open transaction still owes the server before a statement of its own.
    void before_statement() {
        const std::string owed = pending_statements();
        if (!owed.empty()) {
            Result result(PQexec(connection_, owed.c_str()));
            check(connection_, result, "begin");
        }
    }

  private:
    // The BEGIN and the end of own writes not sent yet, as text to go before the next statement
    // (and no longer owed).
    std::string pending_statements() {
        std::string owed;
        if (std::exchange(begin_pending_, false)) {
            owed += kBegin;
            owed += "; ";
        }
        if (std::exchange(own_writes_ending_, false)) {
            owed += "SET LOCAL delvora.own_writes = 'off'; ";
        }
        return owed;
    }

    // Tells `tell` the rows changed by every transaction that committed since the last look and
    // was not told yet; this connection's own open transaction is left for after its commit.
    // One statement: its rows and the snapshot it names are the same snapshot's.
    template <class F>
    void read_changes(F&& tell) {
        const char* values[] = {watch_.table.c_str(), horizon_.c_str()};
        const std::string& name = compiled(
            "SELECT h.xmin::text, c.xid::text, c.row_id FROM (SELECT LEAST("
            "pg_snapshot_xmin(pg_current_snapshot()), pg_current_xact_id_if_assigned()) AS xmin)"
            " h LEFT JOIN row_changes c ON c.table_name = $1 AND c.xid >= $2::xid8"
            " AND c.xid IS DISTINCT FROM pg_current_xact_id_if_assigned()"
            " ORDER BY c.seq",
            {kUnknownType, kUnknownType});
        Result result(PQexecPrepared(connection_, name.c_str(), 2, values, nullptr, nullptr, 0));
        check(connection_, result, "changes");
        const int rows = PQntuples(result.result);
        std::unordered_set<std::uint64_t> told_now;
        for (int row = 0; row < rows; ++row) {
            if (PQgetisnull(result.result, row, 1) != 0) {
                continue;  // no change at all
            }
            const std::uint64_t xid = std::strtoull(PQgetvalue(result.result, row, 1), nullptr, 10);
            if (told_.contains(xid)) {
                continue;
            }
            told_now.insert(xid);
            tell(std::strtoll(PQgetvalue(result.result, row, 2), nullptr, 10));
        }
        told_.merge(told_now);
        // Every transaction below the new horizon has ended and was read in full: only the
        // transactions from there on are remembered.
        horizon_ = PQgetvalue(result.result, 0, 0);
        const std::uint64_t horizon = std::strtoull(horizon_.c_str(), nullptr, 10);
        std::erase_if(told_, [horizon](std::uint64_t xid) { return xid < horizon; });
    }

    // Notifications that arrived, from other connections only.
    void hear_notifications() {
        if (listeners_.empty()) {
            return;
        }
        if (PQconsumeInput(connection_) == 0) {
            throw DatabaseError(kDatabaseFailed,
                                std::string("notifications: ") + PQerrorMessage(connection_));
        }
        const int own = PQbackendPID(connection_);
        while (PGnotify* heard = PQnotifies(connection_)) {
            const std::string channel = heard->relname;
            const std::string payload = heard->extra != nullptr ? heard->extra : "";
            const bool ours = heard->be_pid == own;
            PQfreemem(heard);
            if (auto found = listeners_.find(channel); !ours && found != listeners_.end()) {
                found->second(payload);
            }
        }
    }

    PGconn* connection_;
    int depth_ = 0;
    bool begin_pending_ = false;      // the outermost transaction's BEGIN is not sent yet
    bool own_writes_ending_ = false;  // own writes ended; not told to the server yet
    int changes_ = 0;
    std::unordered_map<std::string, std::string> compiled_;
    Watch watch_;
    std::unordered_map<std::string, std::function<void(std::string_view)>> listeners_;
    // The transactions before horizon_ are read in full; of those from horizon_ on, told_ holds
    // the ones read already.
    std::string horizon_ = "0";
    std::unordered_set<std::uint64_t> told_;
    std::uint64_t looks_ = 0;
};

PostgresStatement::PostgresStatement(PostgresConnection& connection, std::string_view sql)
    : connection_(connection) {
    sql_ = numbered(sql, parameters_);
    read_only_ = starts_with_word(sql_, "select");
    values_.resize(static_cast<std::size_t>(parameters_));
    types_.assign(static_cast<std::size_t>(parameters_), kUnknownType);
}

void PostgresStatement::run() {
    connection_.before_statement();
    const std::string& name = connection_.compiled(sql_, types_);
    std::vector<const char*> values(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values[i] = values_[i] ? values_[i]->c_str() : nullptr;
    }
    Result result(PQexecPrepared(connection_.raw(), name.c_str(), static_cast<int>(values.size()),
                                 values.data(), nullptr, nullptr, 0));
    check(connection_.raw(), result, "step");
    if (!read_only_) {
        const char* count = PQcmdTuples(result.result);
        connection_.set_changes(count != nullptr ? std::atoi(count) : 0);
    }
    result_ = std::move(result);
    row_ = -1;
}

bool PostgresStatement::step() {
    if (result_.result == nullptr) {
        run();
    }
    ++row_;
    return row_ < PQntuples(result_.result);
}

bool PostgresStatement::try_execute() {
    const bool inside = connection_.depth() > 0;
    if (inside) {
        // An error ends a PostgreSQL transaction unless a savepoint takes it back.
        connection_.simple("SAVEPOINT try_statement", "try");
    }
    try {
        while (step()) {
        }
    } catch (const DatabaseError& error) {
        if (inside) {
            connection_.simple("ROLLBACK TO try_statement; RELEASE try_statement", "try");
        }
        if (error.code() == kDatabaseConstraint) {
            reset(false);
            return false;
        }
        throw;
    }
    if (inside) {
        connection_.simple("RELEASE try_statement", "try");
    }
    return true;
}

void log_notice(void*, const char* message) {
    spdlog::debug("database: {}", message);
}

}  // namespace

}  // namespace devserver::storage::detail

namespace devserver::storage {

bool address_carries_password(const std::string& address) {
    if (!is_postgres_address(address)) {
        return false;
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    PQfreemem(error);
    bool carries = false;
    for (auto* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
            *option->val != 0) {
            carries = true;
        }
    }
    PQconninfoFree(options);
    return carries;
}

}  // namespace devserver::storage

namespace devserver::storage::detail {

std::unique_ptr<Connection> open_postgres(const std::string& address) {
    PGconn* raw = PQconnectdb(address.c_str());
    auto connection = std::make_unique<PostgresConnection>(raw);
    if (raw == nullptr || PQstatus(raw) != CONNECTION_OK) {
        std::string what = raw != nullptr ? PQerrorMessage(raw) : "out of memory";
        while (!what.empty() && what.back() == '\n') {
            what.pop_back();
        }
        throw DatabaseError(kDatabaseFailed, "connect: " + what);
    }
    PQsetNoticeProcessor(raw, log_notice, nullptr);
    // Every statement is a fixed text run again and again with new values: planned once.
    connection->simple(
        "SET client_min_messages = warning; SET TIME ZONE 'UTC';"
        " SET plan_cache_mode = force_generic_plan",
        "connect");
    return connection;
}

}  // namespace devserver::storage::detail
