#pragma once

// The game's rules on the server side: logging a connection in, taps, purchases, adverts, the
// video boost, rankings, pickaxes, deletion. A login takes the player's record into memory
// (PlayerStates); every later operation credits production up to now on that record, applies
// the request if the rules allow it, and leaves the writing to the next batch. Nothing the
// client says about gems, counts or prices is taken on trust.
//
// Thread-safe: the game path takes only the player's own lock; what reads other tables takes
// the database lock as well, never both at once.
//
// With batching on, each reply names the batch it must wait for (a storage::GroupCommit commits
// it); off, every operation commits before it returns.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/realtime/BoardCache.h"
#include "devserver/realtime/Boards.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/PlayerStates.h"
#include "devserver/realtime/StoredBoards.h"
#include "devserver/storage/Database.h"
#include "platform/time/Clock.h"

namespace devserver::realtime {

struct LoginRequest {
    std::string email;
    std::string version;
    std::string device_id;
    std::string peer_address;  // where the connection came from
};

struct LoginResult {
    enum class Status { Accepted, VersionRefused, NoSession, DeviceTaken };
    Status status = Status::NoSession;
    std::int64_t account_id = 0;
    std::shared_ptr<PlayerState> player;  // when accepted
    std::int64_t video_boost_until_ticks = 0;
    std::vector<Outgoing> replies;
};

class GameService {
  public:
    // database_file: the file db has open, which the rankings boards read through connections
    // of their own.
    GameService(storage::Database& db, const platform::Clock& clock,
                const std::filesystem::path& database_file);

    // With batching on, game writes join the database's shared batch (a storage::GroupCommit
    // commits it) and each reply names the batch it must wait for; off, every operation commits
    // by itself. Set before serving.
    void set_batched(bool on) { batched_ = on; }

    // SET_NAME (with_snapshot) and RECONNECT_ME. Accepted only for an account whose live session
    // was opened from the connection's peer address and is bound to no other device (the first
    // accepted login binds it).
    [[nodiscard]] LoginResult login(const LoginRequest& request, bool with_snapshot);

    // The operations of a logged-in player: player is the state its login took.
    [[nodiscard]] Outgoing click(PlayerState& player);
    // Its rank comes from the board as last built (see rankings()).
    [[nodiscard]] Outgoing fetch_update(PlayerState& player);
    // BUY (units 0: the code's own variant) and BUY_ALL (units: the count the client asks for).
    // nullopt for a code that names nothing purchasable.
    [[nodiscard]] std::optional<Outgoing> buy(PlayerState& player, const std::string& code,
                                              std::optional<std::int32_t> bulk_units);
    // Returns true when the completion was counted.
    bool advert_completed(PlayerState& player, const std::string& network, std::int32_t amount);
    // Starts the video boost; the instant it ends (ticks since 1970) when it was started.
    [[nodiscard]] std::optional<std::int64_t> start_video_boost(PlayerState& player);
    // The boards as last built (see BoardCache): at most one build every few seconds, never
    // under the database lock or a player's. nullopt while another request builds the first
    // board of the season: ask again shortly.
    [[nodiscard]] std::optional<Outgoing> rankings(const PlayerState& player);
    [[nodiscard]] std::optional<Outgoing> previous_rankings();
    [[nodiscard]] Outgoing enj_balance(PlayerState& player);
    [[nodiscard]] Outgoing equip(PlayerState& player, std::int32_t pickaxe);
    // Deletes the account when a password check opened the deletion window just before (see
    // storage::take_deletion_window); false, changing nothing, otherwise.
    [[nodiscard]] bool delete_account(std::int64_t account_id);
    // Realtime activity keeps the account's login session in use.
    void touch_session(std::int64_t account_id);

    // NFT prizes not yet delivered: (prize id, account, name).
    struct PendingPrize {
        std::int64_t id;
        std::int64_t account_id;
        std::string name;
    };
    [[nodiscard]] std::vector<PendingPrize> pending_prizes();
    void mark_delivered(std::int64_t prize_id);

    // The idle time after which a connection is logged out.
    [[nodiscard]] int inactivity_seconds();

    // Lets the records nobody plays with go from memory (their changes are all written).
    void release_unused_players();

  private:
    // Runs body on the player's record; the reply it returns waits for the change's batch.
    template <class F>
    auto with_record(PlayerState& player, F&& body);
    // The reply leaves once the writes of batch are on disk.
    void settle(Outgoing& reply, std::uint64_t batch);

    storage::Database& db_;
    const platform::Clock& clock_;
    bool batched_ = false;
    PlayerStates players_;
    StoredBoards stored_boards_;
    BoardCache<LiveBoard> live_board_;
    BoardCache<SharedBytes> previous_board_;
};

}  // namespace devserver::realtime
