/*
 * Routes a message by finding its tag in a table of handlers, checking that the connection may
 * send it, and running the handler on a bundle of references that lasts for that one call. The
 * handlers parse the body, call the game service and append what it returns to the result, so
 * nothing is sent from here. A login can also be taken in three steps, which share the body
 * parsing and the outcome handling with the one-step path. Connection state changes on the way:
 * activity and session times on admission, the account binding on login and deletion.
 */
#include "devserver/realtime/Dispatcher.h"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "platform/realtime/MessageReader.h"

namespace devserver::realtime {
namespace {

using platform::realtime::MessageReader;

// Everything a handler may touch. The handlers are plain function pointers that capture nothing,
// so the call's state reaches them through here. body and result refer to locals of handle(), so
// no handler may keep a reference after it returns.
struct Context {
    GameService& game;
    ConnectionState& connection;
    platform::UtcTime now;
    MessageReader& body;
    DispatchResult& result;
    RateLimitedLog& refused_logins;
    RateLimitedLog& refused_deletions;
};

using HandlerFn = void (*)(Context&);

// The shortest time between two marks of one connection's session.
constexpr std::chrono::seconds kSessionTouchEvery{60};

struct Handler {
    Tag tag;
    bool needs_login;
    // Whether the message shows a player at play (the automatic keep-alive and update do not).
    bool counts_as_activity;
    HandlerFn run;
};

// An empty optional adds no reply, so the message goes unanswered; a purchase with an unknown code
// ends this way.
void reply(Context& c, std::optional<Outgoing> message) {
    if (message) {
        c.result.replies.push_back(std::move(*message));
    }
}

void reply(Context& c, Outgoing message) {
    c.result.replies.push_back(std::move(message));
}

// A board not built yet is asked for again shortly.
void reply_or_again(Context& c, std::optional<Outgoing> message) {
    // No reply is added here, so the caller must pass the same message to handle() again.
    // Repeating it does no harm to the two ranking requests, which read nothing from the body and
    // change no record.
    if (!message) {
        c.result.again_later = true;
        return;
    }
    reply(c, std::move(message));
}

// Reads the strings in the order they stand in the body: email, version, device. The first failed
// read ends the login before the game service is asked.
std::optional<LoginRequest> read_login(MessageReader& body, const ConnectionState& connection) {
    LoginRequest request;
    if (!body.read_string(request.email) || !body.read_string(request.version) ||
        !body.read_string(request.device_id)) {
        return std::nullopt;
    }
    // Taken from the connection and not from the body, so the sender cannot state an address of
    // its own.
    request.peer_address = connection.peer_address;
    return request;
}

// Carries a login's outcome over to the connection. Replies are passed on whatever the status, so
// a refused version still gets its message. A refusal leaves the connection as it was: one already
// logged in keeps its account and binding stays Unchanged.
void apply_login(ConnectionState& connection, DispatchResult& result, LoginResult outcome,
                 platform::UtcTime at, RateLimitedLog& refused_logins) {
    for (auto& message : outcome.replies) {
        result.replies.push_back(std::move(message));
    }
    if (outcome.status == LoginResult::Status::Accepted) {
        connection.account_id = outcome.account_id;
        connection.player = std::move(outcome.player);
        connection.video_boost_until_ticks = outcome.video_boost_until_ticks;
        // The login marked the session in use as it bound it.
        connection.session_touched = at;
        result.binding = DispatchResult::Binding::Bound;
    } else if (outcome.status == LoginResult::Status::NoSession) {
        refused_logins.warn(
            "realtime: login from {} refused: no live session of that account was opened "
            "from this address with this device",
            connection.peer_address);
    }
}

void login(Context& c, bool with_snapshot) {
    if (auto request = read_login(c.body, c.connection)) {
        apply_login(c.connection, c.result, c.game.login(*request, with_snapshot), c.now,
                    c.refused_logins);
    }
}

// BUY passes no count and BUY_ALL passes the one it read, which is how GameService::buy() tells
// the two messages apart. A BUY_ALL body without a count is dropped.
void buy(Context& c, bool bulk) {
    std::string code;
    std::int32_t units = 0;
    if (!c.body.read_string(code) || (bulk && !c.body.read_int(units))) {
        return;
    }
    reply(c, c.game.buy(*c.connection.player, code,
                        bulk ? std::optional<std::int32_t>(units) : std::nullopt));
}

// Searched from the top by tag, so a new message needs one row here. A row that does not need a
// login must leave connection.player alone, since it may be null.
constexpr std::array kHandlers = {
    Handler{Tag::SET_NAME, false, true, [](Context& c) { login(c, true); }},
    Handler{Tag::RECONNECT_ME, false, true, [](Context& c) { login(c, false); }},
    Handler{Tag::PING_SERVER, true, false,
            [](Context& c) { c.result.replies.push_back(empty_message(Tag::PING_SERVER)); }},
    Handler{Tag::CLICK, true, true,
            [](Context& c) { reply(c, c.game.click(*c.connection.player)); }},
    Handler{Tag::FETCH_UPDATE, true, false,
            [](Context& c) { reply(c, c.game.fetch_update(*c.connection.player)); }},
    Handler{Tag::BUY, true, true, [](Context& c) { buy(c, false); }},
    Handler{Tag::BUY_ALL, true, true, [](Context& c) { buy(c, true); }},
    Handler{Tag::ADVERT_COMPLETED, true, true,
            [](Context& c) {
                std::string network;
                std::int32_t amount = 0;
                // The client gets no answer whether or not the advert counted; the new boost shows
                // in later replies built from the record.
                if (c.body.read_string(network) && c.body.read_int(amount)) {
                    (void)c.game.advert_completed(*c.connection.player, network, amount);
                }
            }},
    Handler{Tag::VIDEO, true, true,
            [](Context& c) {
                // When no boost has been earned, the end time of one already running stays in
                // place.
                if (auto until = c.game.start_video_boost(*c.connection.player)) {
                    c.connection.video_boost_until_ticks = *until;
                }
            }},
    Handler{Tag::RANKINGS, true, true,
            [](Context& c) { reply_or_again(c, c.game.rankings(*c.connection.player)); }},
    Handler{Tag::PREVIOUS_RANKINGS, true, true,
            [](Context& c) { reply_or_again(c, c.game.previous_rankings()); }},
    Handler{Tag::ENJ_UPDATE, true, true,
            [](Context& c) { reply(c, c.game.enj_balance(*c.connection.player)); }},
    Handler{Tag::AXE, true, true,
            [](Context& c) {
                std::int32_t pickaxe = 0;
                if (c.body.read_int(pickaxe)) {
                    reply(c, c.game.equip(*c.connection.player, pickaxe));
                }
            }},
    Handler{Tag::DELETE_ACCOUNT, true, true,
            [](Context& c) {
                // Honoured only shortly after a successful password check of the account.
                if (!c.game.delete_account(c.connection.account_id)) {
                    c.refused_deletions.warn(
                        "realtime: deletion refused without a fresh password check");
                    return;
                }
                // Comes after the deletion, which needs account_id. From here on admit() lets this
                // connection send nothing but a login.
                c.connection.log_out();
                c.result.binding = DispatchResult::Binding::Unbound;
                c.result.replies.push_back(empty_message(Tag::DELETE_ACCOUNT));
            }},
};

}  // namespace

namespace {

// The message's handler when the connection may send it (its activity noted); nullptr when it
// is unknown or needs a login first.
const Handler* admit(ConnectionState& connection, std::uint16_t tag, platform::UtcTime now) {
    const Handler* handler = nullptr;
    for (const auto& candidate : kHandlers) {
        if (wire(candidate.tag) == tag) {
            handler = &candidate;
            break;
        }
    }
    if (handler == nullptr || (handler->needs_login && !connection.logged_in())) {
        return nullptr;
    }
    // Noted before the body is read, so a malformed message of such a kind also counts as
    // activity.
    if (handler->counts_as_activity) {
        connection.last_activity = now;
    }
    return handler;
}

}  // namespace

// Skips the mark until a full minute has passed: with the last one at second 0, a message at
// second 59 does nothing and one at second 60 marks the session again. A login sets the same time,
// so the first mark comes a minute after it.
void Dispatcher::mark_session_used(ConnectionState& connection, platform::UtcTime now) {
    if (!connection.logged_in() || now - connection.session_touched < kSessionTouchEvery) {
        return;
    }
    connection.session_touched = now;
    if (touch_session_) {
        touch_session_(connection.account_id);
    } else {
        game_.touch_session(connection.account_id);
    }
}

bool Dispatcher::is_login(std::uint16_t tag) {
    return tag == wire(Tag::SET_NAME) || tag == wire(Tag::RECONNECT_ME);
}

// Does the part of a login that touches the connection before the database is asked. A connection
// already logged in may log in again; the session marked here is then that of its present account.
// The arrival time travels in the result, so finish_login() records when the message came and not
// when the database finished.
std::optional<Dispatcher::PendingLogin> Dispatcher::begin_login(ConnectionState& connection,
                                                                std::uint16_t tag,
                                                                std::span<const std::uint8_t> body,
                                                                platform::UtcTime now) {
    if (!is_login(tag) || admit(connection, tag, now) == nullptr) {
        return std::nullopt;
    }
    mark_session_used(connection, now);
    MessageReader reader(body);
    auto request = read_login(reader, connection);
    if (!request) {
        return std::nullopt;
    }
    return PendingLogin{std::move(*request), tag == wire(Tag::SET_NAME), now};
}

// Takes no ConnectionState, which is what allows it to run away from the connection's strand.
LoginResult Dispatcher::run_login(const PendingLogin& login) {
    return game_.login(login.request, login.with_snapshot);
}

DispatchResult Dispatcher::finish_login(ConnectionState& connection, const PendingLogin& login,
                                        LoginResult outcome) {
    DispatchResult result;
    apply_login(connection, result, std::move(outcome), login.at, refused_logins_);
    return result;
}

DispatchResult Dispatcher::handle(ConnectionState& connection, std::uint16_t tag,
                                  std::span<const std::uint8_t> body, platform::UtcTime now) {
    DispatchResult result;
    const Handler* handler = admit(connection, tag, now);
    if (handler == nullptr) {
        return result;
    }
    // Runs before the handler, while account_id still names the sender; a deletion clears it.
    mark_session_used(connection, now);
    MessageReader reader(body);
    Context context{game_, connection, now, reader, result, refused_logins_, refused_deletions_};
    handler->run(context);
    return result;
}

}  // namespace devserver::realtime
