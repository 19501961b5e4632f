#include "devserver/realtime/PlayerStates.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "devserver/realtime/PlayerStore.h"

namespace devserver::realtime {
namespace {

// Sets a flag for the length of a scope.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

constexpr const char* kTable = "players";

}  // namespace

PlayerStates::PlayerStates(storage::Database& db) : db_(db) {
    std::scoped_lock lock(db_.mutex());
    {
        std::scoped_lock queue_lock(queue_mutex_);
        next_batch_ = db_.next_batch_number();
    }
    db_.set_batch_participant(this, kTable);
}

PlayerStates::~PlayerStates() {
    std::scoped_lock lock(db_.mutex());
    try {
        db_.commit_group();  // what is still waiting
    } catch (const storage::DatabaseError& error) {
        spdlog::error("realtime: the last player records were not written: {}", error.what());
    }
    db_.set_batch_participant(nullptr, {});
}

std::shared_ptr<PlayerState> PlayerStates::acquire(std::int64_t account_id) {
    if (states_.contains(account_id)) {
        // A state kept from an earlier login may have missed what others changed since (another
        // process may have held the player meanwhile): folded first, so the login shows it.
        db_.look_for_changes();
        if (db_.backend() == storage::Backend::Postgres) {
            // Another process's writes of the records it holds are not in the change log.
            touched_.insert(account_id);
        }
        if (all_touched_ || touched_.contains(account_id)) {
            fold_changes_from_elsewhere();
        }
    }
    if (auto found = states_.find(account_id); found != states_.end()) {
        return found->second;
    }
    std::optional<PlayerRecord> record;
    {
        const FlagScope own(writing_);  // making the empty record is no change from elsewhere
        record = PlayerStore(db_).load(account_id);
    }
    if (!record) {
        return nullptr;
    }
    auto state = std::make_shared<PlayerState>(*record);
    states_.emplace(account_id, state);
    return state;
}

std::uint64_t PlayerStates::queue(PlayerState& player) {
    std::scoped_lock lock(queue_mutex_);
    if (!player.queued_) {
        player.queued_ = true;
        queued_.push_back(player.shared_from_this());
    }
    return next_batch_;
}

std::uint64_t PlayerStates::settle(PlayerState& player, bool progress_only) {
    const auto now = std::chrono::steady_clock::now();
    if (progress_only) {
        if (!player.progress_unwritten_) {
            player.progress_unwritten_ = true;
            player.progress_since_ = now;
        }
        if (now - player.progress_since_ < kProgressWrittenAfter) {
            return player.last_batch_;
        }
    }
    player.progress_unwritten_ = false;
    player.last_batch_ = queue(player);
    return player.last_batch_;
}

void PlayerStates::write(PlayerState& player, const PlayerRecord& record) {
    if (!(record == player.stored_)) {
        const FlagScope own(writing_);
        PlayerStore(db_).save_changes(record, player.stored_);
    }
}

PlayerRecord PlayerStates::current_record(PlayerState& player) {
    std::scoped_lock lock(player.mutex_);
    return player.record_;
}

void PlayerStates::write_now(PlayerState& player) {
    PlayerRecord record = current_record(player);
    write(player, record);
    player.stored_ = std::move(record);
}

void PlayerStates::forget(std::int64_t account_id) {
    states_.erase(account_id);
    touched_.erase(account_id);
}

void PlayerStates::release_unused() {
    std::scoped_lock lock(queue_mutex_);
    for (auto it = states_.begin(); it != states_.end();) {
        // Only the table holds it, so nobody can change it; not queued, so it is written.
        if (it->second.use_count() == 1 && !it->second->queued_) {
            it = states_.erase(it);
        } else {
            ++it;
        }
    }
}

bool PlayerStates::has_pending() const {
    if (all_touched_ || !touched_.empty()) {
        return true;
    }
    std::scoped_lock lock(queue_mutex_);
    return !queued_.empty();
}

void PlayerStates::row_changed(std::int64_t rowid) {
    if (!writing_ && states_.contains(rowid)) {
        touched_.insert(rowid);
    }
}

void PlayerStates::changed_elsewhere() {
    all_touched_ = !states_.empty();
}

void PlayerStates::transaction_ended() {
    try {
        fold_changes_from_elsewhere();
    } catch (const storage::DatabaseError& error) {
        // Folded before the next batch writes anything.
        spdlog::warn("realtime: reading a changed player record: {}", error.what());
    }
}

void PlayerStates::fold_changes_from_elsewhere() {
    if (!all_touched_ && touched_.empty()) {
        return;
    }
    std::vector<std::int64_t> ids;
    if (all_touched_) {
        ids.reserve(states_.size());
        for (const auto& [id, state] : states_) {
            ids.push_back(id);
        }
    } else {
        ids.assign(touched_.begin(), touched_.end());
    }
    PlayerStore store(db_);
    for (const auto id : ids) {
        const auto found = states_.find(id);
        if (found == states_.end()) {
            continue;
        }
        const auto theirs = store.load_existing(id);
        auto& state = *found->second;
        if (!theirs) {
            // Deleted: whoever still holds the state writes into nothing.
            states_.erase(found);
            continue;
        }
        if (*theirs == state.stored_) {
            continue;
        }
        {
            std::scoped_lock lock(state.mutex_);
            merge_change_from_elsewhere(state.record_, state.stored_, *theirs);
            (void)queue(state);
        }
        state.stored_ = *theirs;
    }
    all_touched_ = false;
    touched_.clear();
}

void PlayerStates::before_commit(std::uint64_t batch) {
    // Changes from elsewhere first, so that no stale copy is written over them.
    fold_changes_from_elsewhere();
    std::vector<std::shared_ptr<PlayerState>> queued;
    {
        std::scoped_lock lock(queue_mutex_);
        queued.swap(queued_);
        next_batch_ = batch + 1;
        for (auto& state : queued) {
            state->queued_ = false;
        }
    }
    if (db_.backend() == storage::Backend::Sqlite) {
        in_flight_.reserve(queued.size());
        for (auto& state : queued) {
            PlayerRecord record = current_record(*state);
            write(*state, record);
            in_flight_.emplace_back(std::move(state), std::move(record));
        }
        return;
    }
    // In the order of their ids, as every writer of several records locks them.
    std::sort(queued.begin(), queued.end(),
              [](const auto& a, const auto& b) { return a->account_id() < b->account_id(); });
    in_flight_.reserve(queued.size());
    for (auto& state : queued) {
        PlayerRecord record = current_record(*state);
        in_flight_.emplace_back(std::move(state), std::move(record));
    }
    // What taps change goes in one statement for the whole batch, into each row that nobody
    // else changed there since this process last read or wrote it.
    std::vector<PlayerStore::TapWrite> taps;
    std::vector<std::size_t> contested;  // into in_flight_
    for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        const auto& [state, record] = in_flight_[i];
        if (record == state->stored_) {
            continue;
        }
        if (PlayerStore::only_tap_values_differ(record, state->stored_)) {
            taps.push_back({&record, &state->stored_});
        } else {
            contested.push_back(i);
        }
    }
    if (!taps.empty()) {
        std::vector<std::int64_t> written;
        {
            const FlagScope own(writing_);
            written = PlayerStore(db_).save_tap_values(taps);
        }
        std::sort(written.begin(), written.end());
        for (std::size_t i = 0; i < in_flight_.size(); ++i) {
            const auto& [state, record] = in_flight_[i];
            if (PlayerStore::only_tap_values_differ(record, state->stored_) &&
                !(record == state->stored_) &&
                !std::binary_search(written.begin(), written.end(), state->account_id())) {
                contested.push_back(i);
            }
        }
        std::sort(contested.begin(), contested.end());
    }
    if (contested.empty()) {
        return;
    }
    // The rest under their rows' locks, with whatever others wrote there folded in first.
    std::vector<std::shared_ptr<PlayerState>> locked;
    locked.reserve(contested.size());
    for (const auto i : contested) {
        locked.push_back(in_flight_[i].first);
    }
    lock_and_fold(locked);
    std::vector<std::pair<std::shared_ptr<PlayerState>, PlayerRecord>> kept;
    kept.reserve(in_flight_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (next < contested.size() && contested[next] == i) {
            ++next;
            continue;  // written below, as it stands now
        }
        kept.push_back(std::move(in_flight_[i]));
    }
    for (auto& state : locked) {
        PlayerRecord record = current_record(*state);
        write(*state, record);
        kept.emplace_back(std::move(state), std::move(record));
    }
    in_flight_ = std::move(kept);
}

void PlayerStates::lock_and_fold(std::vector<std::shared_ptr<PlayerState>>& queued) {
    if (queued.empty()) {
        return;
    }
    std::sort(queued.begin(), queued.end(),
              [](const auto& a, const auto& b) { return a->account_id() < b->account_id(); });
    std::vector<std::int64_t> ids;
    ids.reserve(queued.size());
    for (const auto& state : queued) {
        ids.push_back(state->account_id());
    }
    // Until the batch commits, nobody else writes these records: what they hold now is what
    // this batch writes over.
    const auto rows = PlayerStore(db_).lock_and_load(ids);
    std::size_t row = 0;
    std::vector<std::shared_ptr<PlayerState>> kept;
    kept.reserve(queued.size());
    for (auto& state : queued) {
        while (row < rows.size() && rows[row].account_id < state->account_id()) {
            ++row;
        }
        if (row == rows.size() || rows[row].account_id != state->account_id()) {
            // Deleted meanwhile: nothing to write into.
            states_.erase(state->account_id());
            continue;
        }
        const PlayerRecord& theirs = rows[row];
        if (!(theirs == state->stored_)) {
            // Written elsewhere since this process last read or wrote it.
            std::scoped_lock lock(state->mutex_);
            merge_change_from_elsewhere(state->record_, state->stored_, theirs);
            state->stored_ = theirs;
        }
        kept.push_back(std::move(state));
    }
    queued = std::move(kept);
}

void PlayerStates::after_commit(std::uint64_t, bool committed) {
    auto written = std::move(in_flight_);
    in_flight_.clear();
    if (committed) {
        for (auto& [state, record] : written) {
            state->stored_ = std::move(record);
        }
        return;
    }
    // The batch was rolled back: the database holds again what it held before it, and every
    // state is written afresh against that in the next batch.
    PlayerStore store(db_);
    for (auto it = states_.begin(); it != states_.end();) {
        auto& state = *it->second;
        try {
            auto theirs = store.load_existing(it->first);
            if (!theirs) {
                it = states_.erase(it);
                continue;
            }
            state.stored_ = std::move(*theirs);
        } catch (const storage::DatabaseError& error) {
            spdlog::warn("realtime: reading a player record after a failed batch: {}",
                         error.what());
        }
        {
            std::scoped_lock lock(state.mutex_);
            (void)queue(state);
        }
        ++it;
    }
}

}  // namespace devserver::realtime
