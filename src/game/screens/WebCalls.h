#pragma once

// The web-service call pattern every screen shares: a table of the screen's web routines by name,
// their re-runs by name after a wait, and the address of a script under the configured base.
//
// A screen controller owns one WebCalls and registers each routine that can be started again:
//
//     web_.add("make_wallet", [this] { return make_wallet(); });
//     web_.add_with_text("deleteAccountCheckPassword",
//                        [this](std::string password) { return check_password(password); });
//
// and each routine follows the same steps (the reply reader is WebReply.h):
//
//     url = web_.script_url("zelto_wallet.php");
//     auto* client = web_.client();                       // null (logged) without a web client
//     const auto reply = co_await client->post(url, std::move(form));
//     if (!has_reply(reply)) { checkConnection("make_wallet"); co_return; }
//     data = split_records(reply.body);
//     const std::string response = GetDataValue(data.front(), "response:");
//
// A re-run (rerun) waits kRerunDelaySeconds of real time and then starts the routine afresh, so a
// service that cannot be reached is asked at most once a second, never in a busy loop. The waiting
// routines belong to the owner: they end with its scene. The screens decide which re-runs they
// allow (the title screen counts them, the main screen does not); this class only runs them.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Routine.h"
#include "platform/http/WebResponse.h"

namespace platform {
class Behaviour;
class Engine;
namespace http {
class WebClient;
}
}  // namespace platform

namespace game {

class WebCalls {
  public:
    // Real seconds between a failed web call and its re-run.
    static constexpr double kRerunDelaySeconds = 1.0;

    using Factory = std::function<platform::Routine()>;
    using FactoryWithText = std::function<platform::Routine(std::string)>;

    // The routines run on (and end with) `owner`, which must outlive this object.
    explicit WebCalls(platform::Behaviour& owner) : owner_(owner) {}
    WebCalls(const WebCalls&) = delete;
    WebCalls& operator=(const WebCalls&) = delete;

    // The routine table. A name is registered once; a second add replaces the first.
    void add(std::string name, Factory factory);
    void add_with_text(std::string name, FactoryWithText factory);
    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] bool has_with_text(std::string_view name) const;

    // Starts the routine called `name` now; false (and nothing started) for an unknown name.
    bool start(std::string_view name);
    bool start(std::string_view name, std::string text);

    // Starts the routine called `name` afresh after the wait; false (and nothing scheduled) for
    // an unknown name.
    bool rerun(std::string_view name);
    bool rerun(std::string_view name, std::string text);
    // Runs `action` after the same wait (the title screen reloads its scene this way).
    void after_delay(std::function<void()> action);

    // The base address of the web service (a setting) followed by the script's path.
    [[nodiscard]] std::string script_url(std::string_view script) const;
    // The engine's web client; null, with a game-log line, when the engine has none.
    [[nodiscard]] platform::http::WebClient* client() const;
    // Whether the device reports some network as reachable. Without a reachability service the
    // answer is yes, so the calls go on being tried.
    [[nodiscard]] bool network_reachable() const;

  private:
    platform::Routine delayed(std::function<void()> action);
    platform::Engine& engine() const;

    platform::Behaviour& owner_;
    std::map<std::string, Factory, std::less<>> routines_;
    std::map<std::string, FactoryWithText, std::less<>> routines_with_text_;
};

// Whether the reply can be read: an HTTP error status carries a reply like any other; no
// connection, an unusable reply (too large) or an empty body cannot.
[[nodiscard]] bool has_reply(const platform::http::Response& reply);

// The text with its spaces (U+0020 only) stripped from both ends, as login and registration send
// e-mail addresses and passwords.
[[nodiscard]] std::string strip_spaces(std::string_view text);

}  // namespace game
