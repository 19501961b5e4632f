#pragma once

// Loads and saves game records. The caller holds db.mutex() (see Database.h).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devserver/realtime/PlayerRecord.h"
#include "devserver/storage/Database.h"

namespace devserver::realtime {

class PlayerStore {
  public:
    explicit PlayerStore(storage::Database& db) : db_(db) {}

    // The record of an existing account (made empty on first use); nullopt when there is no
    // such account.
    [[nodiscard]] std::optional<PlayerRecord> load(std::int64_t account_id);
    // The stored record as it stands, making nothing (nullopt when there is none).
    [[nodiscard]] std::optional<PlayerRecord> load_existing(std::int64_t account_id);
    // Inside a transaction, before a read that a write of the record depends on: locks the
    // account's record until the transaction ends, so that no other process writes it meanwhile
    // (PostgreSQL; on SQLite the transaction is the only writer already).
    void lock(std::int64_t account_id);
    // PostgreSQL, inside a transaction: locks the records of these accounts (in the order of
    // their ids, as every writer of several locks them) and returns them as they stand, in that
    // order; an account without a record is left out.
    [[nodiscard]] std::vector<PlayerRecord> lock_and_load(std::span<const std::int64_t> ids);
    void save(const PlayerRecord& record);
    // Writes only what a tap batch changes, or the whole record when more than that differs
    // from stored (what the database holds).
    void save_changes(const PlayerRecord& record, const PlayerRecord& stored);
    // Whether record differs from stored in no more than what a tap batch changes.
    [[nodiscard]] static bool only_tap_values_differ(const PlayerRecord& record,
                                                     const PlayerRecord& stored);
    // PostgreSQL: writes what a tap batch changes of each record, in one statement, into each
    // row whose tap values are still those of its `stored` (what the database held when the
    // record was last read or written); returns the ids of the rows written. A row that another
    // writer is changing is waited for and judged as that writer leaves it.
    struct TapWrite {
        const PlayerRecord* record;
        const PlayerRecord* stored;
    };
    [[nodiscard]] std::vector<std::int64_t> save_tap_values(std::span<const TapWrite> writes);

  private:
    [[nodiscard]] std::optional<PlayerRecord> select(std::int64_t account_id);
    // The record of a row whose columns, from `first` on, are the display name and then the
    // stored values.
    [[nodiscard]] static PlayerRecord read_row(const storage::Database::Statement& row,
                                               std::int64_t account_id, int first);

    storage::Database& db_;
};

// Folds a change made elsewhere into a record held in memory: base is what the database held
// when the record was last written or read, theirs what it holds now. Amounts and counts keep
// both changes (each side's difference from base is added); stamps, days, choices and texts
// keep the side that changed them (the record's own change when both did).
void merge_change_from_elsewhere(PlayerRecord& mine, const PlayerRecord& base,
                                 const PlayerRecord& theirs);

}  // namespace devserver::realtime
