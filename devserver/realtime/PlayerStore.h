#pragma once

// Loads and saves game records. The caller holds db.mutex() (see Database.h).

#include <cstdint>
#include <optional>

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
    void save(const PlayerRecord& record);
    // Writes only what a tap batch changes, or the whole record when more than that differs
    // from stored (what the database holds).
    void save_changes(const PlayerRecord& record, const PlayerRecord& stored);

  private:
    [[nodiscard]] std::optional<PlayerRecord> select(std::int64_t account_id);

    storage::Database& db_;
};

// Folds a change made elsewhere into a record held in memory: base is what the database held
// when the record was last written or read, theirs what it holds now. Amounts and counts keep
// both changes (each side's difference from base is added); stamps, days, choices and texts
// keep the side that changed them (the record's own change when both did).
void merge_change_from_elsewhere(PlayerRecord& mine, const PlayerRecord& base,
                                 const PlayerRecord& theirs);

}  // namespace devserver::realtime
