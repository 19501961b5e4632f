#pragma once

// The rankings boards as the database holds them, read through connections of this object's
// own (one for the cheap look at the open season on every request, one for the boards), so that
// reading a board of many thousand rows never holds the database lock that every request of the
// game shares. Only closing a season whose end has passed uses the shared connection.
//
// The stored scores trail the ones in memory by at most the time a change takes to be written
// (see PlayerStates::kProgressWrittenAfter); a board is as fresh as its last build anyway.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "devserver/realtime/BoardCache.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/storage/Database.h"

namespace devserver::realtime {

class StoredBoards final : public SeasonSource {
  public:
    // shared: the connection every request uses; file: the database it has open.
    StoredBoards(storage::Database& shared, const std::filesystem::path& file);

    [[nodiscard]] SeasonMark season() override;
    void close_due_season(platform::UtcTime now) override;

    struct Standings {
        std::vector<Standing> board;  // best first, with the prizes it would pay now
        double prize_pool = 0.0;
    };
    [[nodiscard]] Standings standings();
    // The final board of the last closed season.
    [[nodiscard]] std::vector<PastWinner> previous_winners();

  private:
    // A connection of its own and its lock; the shared one when no other could be opened.
    struct Reader {
        std::unique_ptr<storage::Database> own;
        storage::Database* db = nullptr;
        std::mutex own_mutex;
        [[nodiscard]] std::mutex& mutex() { return own ? own_mutex : db->mutex(); }
    };
    void open(Reader& reader, const std::filesystem::path& file);

    storage::Database& shared_;
    Reader probe_;
    Reader boards_;
};

}  // namespace devserver::realtime
