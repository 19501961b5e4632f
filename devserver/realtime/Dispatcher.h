#pragma once

// Routes one game message by its tag to its handler. A connection that has not logged in with
// SET_NAME or RECONNECT_ME is answered only for those two; an unknown tag is ignored; a body of
// the wrong shape changes nothing and is not answered.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // touch_session marks an account's login session in use (once a minute per connection at
    // play); by default at once, through the game. A server hands it to the thread where its
    // database work waits, so that no thread serving connections waits for the database.
    using SessionToucher = std::function<void(std::int64_t account_id)>;
    explicit Dispatcher(GameService& game, SessionToucher touch_session = {})
        : game_(game), touch_session_(std::move(touch_session)) {}

    [[nodiscard]] DispatchResult handle(ConnectionState& connection, std::uint16_t tag,
                                        std::span<const std::uint8_t> body, platform::UtcTime now);

    // A login in three steps, so that its database part may run on a thread of the caller's
    // choosing while the connection's own work waits: begin_login() and finish_login() on the
    // connection's strand, run_login() anywhere (it takes the database lock). The three together
    // do what handle() does with a login message.
    struct PendingLogin {
        LoginRequest request;
        bool with_snapshot;
        platform::UtcTime at;  // when the message came
    };
    [[nodiscard]] static bool is_login(std::uint16_t tag);
    // The login a message asks for; nothing when it is none or its body is malformed (then, as
    // handle() does, nothing is answered).
    [[nodiscard]] std::optional<PendingLogin> begin_login(ConnectionState& connection,
                                                          std::uint16_t tag,
                                                          std::span<const std::uint8_t> body,
                                                          platform::UtcTime now);
    [[nodiscard]] LoginResult run_login(const PendingLogin& login);
    [[nodiscard]] DispatchResult finish_login(ConnectionState& connection,
                                              const PendingLogin& login, LoginResult outcome);
    // The kinds of line it writes, for their summaries.
    [[nodiscard]] std::vector<RateLimitedLog*> logs() {
        return {&refused_logins_, &refused_deletions_};
    }

  private:
    // Realtime use keeps the account's login session alive; marked once a minute at most.
    void mark_session_used(ConnectionState& connection, platform::UtcTime now);

    GameService& game_;
    SessionToucher touch_session_;
    // The refusals a peer can cause at will, each kind limited.
    RateLimitedLog refused_logins_{"realtime: login refused"};
    RateLimitedLog refused_deletions_{"realtime: deletion refused"};
};

}  // namespace devserver::realtime
