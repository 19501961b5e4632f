#pragma once

// Routes one game message by its tag to its handler. A connection that has not logged in with
// SET_NAME or RECONNECT_ME is answered only for those two; an unknown tag is ignored; a body of
// the wrong shape changes nothing and is not answered.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devserver/realtime/GameService.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/realtime/Messages.h"
#include "platform/time/UtcTime.h"

namespace devserver::realtime {

// What the dispatcher keeps of one connection (owned by its session).
struct ConnectionState {
    std::int64_t account_id = 0;               // 0: not logged in
    std::shared_ptr<PlayerState> player;       // the account's record, while logged in
    std::int64_t video_boost_until_ticks = 0;  // 0: no boost to report the end of
    platform::UtcTime last_activity{};
    // When the account's session was last marked in use by this connection.
    platform::UtcTime session_touched{};
    // The address the connection came from; a login must match its session's.
    std::string peer_address;

    [[nodiscard]] bool logged_in() const { return account_id != 0; }
    // The connection stops speaking for its account and stays open.
    void log_out() {
        account_id = 0;
        player.reset();
        video_boost_until_ticks = 0;
        last_activity = {};
        session_touched = {};
    }
};

struct DispatchResult {
    std::vector<Outgoing> replies;
    // The connection now speaks for this account (a login), or for none any more (deletion).
    enum class Binding { Unchanged, Bound, Unbound };
    Binding binding = Binding::Unchanged;
    // The request cannot be answered yet (its board is being built): handle it again shortly.
    bool again_later = false;
};

class Dispatcher {
  public:
    explicit Dispatcher(GameService& game) : game_(game) {}

    [[nodiscard]] DispatchResult handle(ConnectionState& connection, std::uint16_t tag,
                                        std::span<const std::uint8_t> body, platform::UtcTime now);
    // The kinds of line it writes, for their summaries.
    [[nodiscard]] std::vector<RateLimitedLog*> logs() {
        return {&refused_logins_, &refused_deletions_};
    }

  private:
    GameService& game_;
    // The refusals a peer can cause at will, each kind limited.
    RateLimitedLog refused_logins_{"realtime: login refused"};
    RateLimitedLog refused_deletions_{"realtime: deletion refused"};
};

}  // namespace devserver::realtime
