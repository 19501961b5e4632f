/*
 * Serves season and board reads through two readers, probe_ and boards_, each falling back to the
 * shared connection when its own cannot be opened. A read locks the mutex that belongs to the
 * connection it uses. Only close_due_season() goes straight to the shared database and its lock.
 */
#include "devserver/realtime/StoredBoards.h"

#include <spdlog/spdlog.h>

#include "devserver/storage/ServerSettings.h"

namespace devserver::realtime {

StoredBoards::StoredBoards(storage::Database& shared, const std::filesystem::path& file)
    : shared_(shared) {
    open(probe_, file);
    open(boards_, file);
}

void StoredBoards::open(Reader& reader, const std::filesystem::path& file) {
    reader.own = storage::Database::open(file, {});
    // With the fallback, Reader::mutex() returns the shared database's lock, so readers stay
    // serialized with its other users.
    reader.db = reader.own ? reader.own.get() : &shared_;
    if (!reader.own) {
        spdlog::warn(
            "rankings: no connection of their own to {}; boards are read on the shared one",
            file.string());
    }
}

SeasonMark StoredBoards::season() {
    std::scoped_lock lock(probe_.mutex());
    const auto open = SeasonStore(*probe_.db).open_season();
    return open ? SeasonMark{open->id, open->ends_at} : SeasonMark{};
}

void StoredBoards::close_due_season(platform::UtcTime now) {
    std::scoped_lock lock(shared_.mutex());
    (void)SeasonStore(shared_).current(now);
}

StoredBoards::Standings StoredBoards::standings() {
    std::scoped_lock lock(boards_.mutex());
    // Board and prize pool are read under one hold of the lock.
    Standings standings;
    standings.board = SeasonStore(*boards_.db).stored_board();
    standings.prize_pool = storage::read_setting_double(*boards_.db, storage::setting::kPrizePool);
    return standings;
}

std::vector<PastWinner> StoredBoards::previous_winners() {
    std::scoped_lock lock(boards_.mutex());
    return SeasonStore(*boards_.db).previous_winners();
}

}  // namespace devserver::realtime
