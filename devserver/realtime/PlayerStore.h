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
    void save(const PlayerRecord& record);

  private:
    storage::Database& db_;
};

}  // namespace devserver::realtime
