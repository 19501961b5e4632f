#pragma once

// The game's rules on the server side: logging a connection in, taps, purchases, adverts, the
// video boost, rankings, pickaxes, deletion. Every operation reads the record afresh from the
// database (an admin command in another process may have changed it), credits production up to
// now, applies the request if the rules allow it, and saves in one transaction. Nothing the
// client says about gems, counts or prices is taken on trust.
//
// Thread-safe: each operation holds the database lock for its duration.
//
// The record functions read and write through statements the database keeps compiled; with
// batching on, the writes of many players share one commit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devserver/realtime/Messages.h"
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
    std::int64_t video_boost_until_ticks = 0;
    std::vector<Outgoing> replies;
};

class GameService {
  public:
    GameService(storage::Database& db, const platform::Clock& clock) : db_(db), clock_(clock) {}

    // With batching on, game writes join the database's shared batch (a storage::GroupCommit
    // commits it) and each reply names the batch it must wait for; off, every operation commits
    // by itself. Set before serving.
    void set_batched(bool on) { batched_ = on; }

    // SET_NAME (with_snapshot) and RECONNECT_ME. Accepted only for an account whose live session
    // was opened from the connection's peer address and is bound to no other device (the first
    // accepted login binds it).
    [[nodiscard]] LoginResult login(const LoginRequest& request, bool with_snapshot);

    [[nodiscard]] std::optional<Outgoing> click(std::int64_t account_id);
    [[nodiscard]] std::optional<Outgoing> fetch_update(std::int64_t account_id);
    // BUY (units 0: the code's own variant) and BUY_ALL (units: the count the client asks for).
    // nullopt for a code that names nothing purchasable.
    [[nodiscard]] std::optional<Outgoing> buy(std::int64_t account_id, const std::string& code,
                                              std::optional<std::int32_t> bulk_units);
    // Returns true when the completion was counted.
    bool advert_completed(std::int64_t account_id, const std::string& network, std::int32_t amount);
    // Starts the video boost; the instant it ends (ticks since 1970) when it was started.
    [[nodiscard]] std::optional<std::int64_t> start_video_boost(std::int64_t account_id);
    [[nodiscard]] std::optional<Outgoing> rankings(std::int64_t account_id);
    [[nodiscard]] Outgoing previous_rankings();
    [[nodiscard]] std::optional<Outgoing> enj_balance(std::int64_t account_id);
    [[nodiscard]] std::optional<Outgoing> equip(std::int64_t account_id, std::int32_t pickaxe);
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

  private:
    storage::Database& db_;
    const platform::Clock& clock_;
    bool batched_ = false;
};

}  // namespace devserver::realtime
