#pragma once

// The game records of the players at play, held in memory. A connection that logs in takes its
// player's state (loaded once, at login) and changes it under that player's own lock, without
// the database: a tap costs no read and no write of its own. The changes of every player are
// written by one writer, coalesced per player, into the next batch of group commit
// (storage::Database::BatchParticipant); a reply waits for the number of that batch.
//
// The state in memory is the truth while it is held, yet other writers still change the same
// rows: a web script, an admin command (in this process or another), the season's end, and for
// the moment of a handoff another process that held the player. None of their changes is
// overwritten by a stale copy: every change made on the shared connection is seen (the database
// tells which rows it touched), a commit by another connection is seen before the next batch
// writes anything, and each is folded into the state in memory (merge_change_from_elsewhere)
// before that state is written again. On PostgreSQL, where other processes commit while the
// batch is open, the batch writes tap values only into rows whose tap values are still as this
// process left them, and locks every other record it writes (and every row another writer
// changed) to fold in what it finds there first.
//
// Locks: the database lock, then a player's lock, then the queue's. The game path takes only a
// player's lock and the queue's, never the database lock while it holds a player's.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Production.h"
#include "devserver/storage/Database.h"

namespace devserver::realtime {

class PlayerStates;

// One player's record in memory.
class PlayerState : public std::enable_shared_from_this<PlayerState> {
  public:
    explicit PlayerState(const PlayerRecord& record)
        : account_id_(record.account_id), record_(record), stored_(record) {}
    PlayerState(const PlayerState&) = delete;
    PlayerState& operator=(const PlayerState&) = delete;

    [[nodiscard]] std::int64_t account_id() const { return account_id_; }

  private:
    friend class PlayerStates;

    const std::int64_t account_id_;
    std::mutex mutex_;
    PlayerRecord record_;  // guarded by mutex_
    PlayerRecord stored_;  // what the database holds; guarded by the database lock
    bool queued_ = false;  // guarded by the queue's lock
    // Guarded by mutex_: the batch of the record's last change, and since when production
    // credited in memory waits to be written.
    std::uint64_t last_batch_ = 0;
    bool progress_unwritten_ = false;
    std::chrono::steady_clock::time_point progress_since_{};
};

class PlayerStates final : public storage::Database::BatchParticipant {
  public:
    // Joins every batch of db from now on, until destroyed.
    explicit PlayerStates(storage::Database& db);
    ~PlayerStates() override;
    PlayerStates(const PlayerStates&) = delete;
    PlayerStates& operator=(const PlayerStates&) = delete;

    // The caller holds the database lock. The account's state, loaded (its record made on first
    // use) when nobody holds it yet; nullptr when there is no such account.
    [[nodiscard]] std::shared_ptr<PlayerState> acquire(std::int64_t account_id);

    // Credits the time since the last request, then runs body(record) under the player's lock.
    // Returns body's result and the number of the batch the reply must wait for: the one that
    // holds this change, or, when the request changed nothing but the production credited up
    // to now, the one that holds the record's last change (production is credited again from
    // the stored instant after a restart, so that alone needs no write; it is written with the
    // next change, or within kProgressWrittenAfter, so that the stored board stays fresh).
    template <class F>
    auto change(PlayerState& player, platform::UtcTime now, F&& body) {
        std::scoped_lock lock(player.mutex_);
        auto& record = player.record_;
        const std::int64_t day = record.day;
        roll_day(record, now);
        accrue(record, now);
        const PlayerRecord credited = record;
        auto result = std::forward<F>(body)(record);
        const bool progress_only = record.day == day && record == credited;
        return std::pair{std::move(result), settle(player, progress_only)};
    }
    static constexpr std::chrono::seconds kProgressWrittenAfter{1};

    // The caller holds the database lock: the record is written at once into the open batch,
    // for a read of the table that must see it.
    void write_now(PlayerState& player);
    // The caller holds the database lock: the account was deleted.
    void forget(std::int64_t account_id);
    // The caller holds the database lock: states nobody holds any more go (all their changes
    // have been written).
    void release_unused();
    // The caller holds the database lock.
    [[nodiscard]] std::size_t held() const { return states_.size(); }

    // storage::Database::BatchParticipant; the database calls these under its lock.
    [[nodiscard]] bool has_pending() const override;
    void before_commit(std::uint64_t batch) override;
    void after_commit(std::uint64_t batch, bool committed) override;
    void row_changed(std::int64_t rowid) override;
    void changed_elsewhere() override;
    void transaction_ended() override;

  private:
    // Marks the player's record to be written; the number of the batch that will write it.
    std::uint64_t queue(PlayerState& player);
    // After a change under the player's lock: the batch its reply waits for.
    std::uint64_t settle(PlayerState& player, bool progress_only);
    // Folds what other writers changed into the states they touched.
    void fold_changes_from_elsewhere();
    // PostgreSQL, inside the batch: locks the records about to be written and folds into each
    // state what its record holds now, when that differs from what was last written or read; a
    // record deleted meanwhile leaves the list (and its state goes).
    void lock_and_fold(std::vector<std::shared_ptr<PlayerState>>& queued);
    void write(PlayerState& player, const PlayerRecord& record);
    // A copy of the record as it stands, taken under the player's lock.
    [[nodiscard]] static PlayerRecord current_record(PlayerState& player);

    storage::Database& db_;
    // Guarded by the database lock.
    std::unordered_map<std::int64_t, std::shared_ptr<PlayerState>> states_;
    std::unordered_set<std::int64_t> touched_;
    bool all_touched_ = false;
    bool writing_ = false;  // our own writes are not changes from elsewhere
    std::vector<std::pair<std::shared_ptr<PlayerState>, PlayerRecord>> in_flight_;

    mutable std::mutex queue_mutex_;
    std::vector<std::shared_ptr<PlayerState>> queued_;  // guarded by queue_mutex_
    std::uint64_t next_batch_ = 0;                      // guarded by queue_mutex_
};

}  // namespace devserver::realtime
