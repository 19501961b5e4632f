#pragma once

// The web-service calls every screen shares: a table of the screen's web routines by name, their
// re-runs by name after a wait, and one awaitable call that does what every routine needs before
// it can decide anything.
//
// A screen controller owns one WebCalls, registers each routine that can be started again and
// says how a call that got no reply is run again:
//
//     web_.add("make_wallet", [this] { return make_wallet(); });
//     web_.set_rerun([this](const std::string& routine) { checkConnection(routine); });
//
// and each routine keeps only its decisions:
//
//     auto call = web_.post("make_wallet", "zelto_wallet.php", std::move(form),
//                           Resend::WhenDisconnected);
//     const WebResult result = co_await call;   // (GCC cannot keep literals inside a co_await)
//     if (!result) { co_return; }                          // no client, or no reply
//     const std::string response = GetDataValue(result.records.front(), "response:");
//
// The call finds the engine's web client (null, logged: the routine ends), builds the address
// under the configured base, keeps it where the screen shows it, sends, logs the reply when the
// screen asks so (a call marked unlogged() is logged by its routine, by size), and when no usable
// reply comes asks for the routine's re-run as the call's Resend says. A routine that takes a
// text names it with rerun_with(text) and is started again with it; the others go through the
// screen's re-run rule. A money request (Resend::Never) is never sent again by itself: the
// routine is told and says what became of the money. A picture (picture()) is downloaded the same
// way and never re-run.
//
// A re-run (rerun) waits kRerunDelaySeconds of real time and then starts the routine afresh, so a
// service that cannot be reached is asked at most once a second, never in a busy loop. The waiting
// routines belong to the owner: they end with its scene. The screens decide which re-runs they
// allow (the title screen counts them, the main screen does not); this class only runs them.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Routine.h"
#include "platform/http/WebClient.h"
#include "platform/http/WebResponse.h"

namespace platform {
class Behaviour;
class Engine;
namespace http {
class WebClient;
}
}  // namespace platform

namespace game {

// When a web call asks for its routine to be run again by itself.
enum class Resend {
    WhenUnreadable,    // the connection failed, or the reply cannot be read
    WhenDisconnected,  // only when the connection failed; an unreadable reply is handed back
    Never,             // never (money requests, and calls whose failure changes nothing)
};

// What a web call hands its routine.
struct WebResult {
    enum class Status {
        NoClient,  // the engine has no web client (logged); nothing was sent
        Lost,      // no usable reply (connection failed, or nothing to read); a re-run may wait
        Replied,   // a reply that can be read
    };
    Status status = Status::NoClient;
    platform::http::Response reply;    // as received (empty without a client)
    std::vector<std::string> records;  // the reply split in records, when it Replied

    [[nodiscard]] bool replied() const { return status == Status::Replied; }
    explicit operator bool() const { return replied(); }
};

class WebCalls;

// Awaits one web call: `co_await web.post(...)` resumes the routine once the reply is in (at
// once without a client) with a WebResult.
class WebCallAwaiter {
  public:
    struct Call {
        std::string routine;
        Resend resend = Resend::WhenUnreadable;
        std::optional<std::string> rerun_text;  // the text the routine is started again with
        bool log_reply = true;                  // the screen's reply log applies
    };
    WebCallAwaiter(WebCalls& calls, Call call,
                   std::optional<platform::CompletionAwaiter<platform::http::Response>> pending)
        : calls_(&calls), call_(std::move(call)), pending_(std::move(pending)) {}

    // The routine is started again with `text` (the routines of add_with_text).
    [[nodiscard]] WebCallAwaiter rerun_with(std::string text) && {
        call_.rerun_text = std::move(text);
        return std::move(*this);
    }
    // The reply is not written to the game log whole (a large board); its routine logs its size.
    [[nodiscard]] WebCallAwaiter unlogged() && {
        call_.log_reply = false;
        return std::move(*this);
    }

    [[nodiscard]] bool await_ready() const noexcept { return !pending_ || pending_->await_ready(); }
    void await_suspend(platform::Routine::Handle h) const { pending_->await_suspend(h); }
    WebResult await_resume();

  private:
    WebCalls* calls_;
    Call call_;
    std::optional<platform::CompletionAwaiter<platform::http::Response>> pending_;
};

// Awaits one picture download: `co_await web.picture(address)` resumes with the picture, or at
// once with a connection error when there is no web client.
class PictureAwaiter {
  public:
    explicit PictureAwaiter(
        std::optional<platform::CompletionAwaiter<platform::http::PictureResponse>> pending)
        : pending_(std::move(pending)) {}
    [[nodiscard]] bool await_ready() const noexcept { return !pending_ || pending_->await_ready(); }
    void await_suspend(platform::Routine::Handle h) const { pending_->await_suspend(h); }
    platform::http::PictureResponse await_resume();

  private:
    std::optional<platform::CompletionAwaiter<platform::http::PictureResponse>> pending_;
};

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

    // How the screen runs a routine again after a call without a usable reply (a counted re-run,
    // or one only while some network is reachable). Without one, nothing is run again.
    using Rerun = std::function<void(const std::string& routine)>;
    void set_rerun(Rerun rerun) { rerun_ = std::move(rerun); }
    // Whether each reply's body goes to the game log as it arrives (a reply that is re-run is
    // not logged).
    void set_log_replies(bool log) { log_replies_ = log; }
    // Where the screen keeps the address of the web call in progress.
    void keep_address_in(std::string& address) { address_ = &address; }

    // One form post (or GET) to the script under the configured base, by the routine `routine`
    // (the name its re-run starts), with the call's re-run rule.
    [[nodiscard]] WebCallAwaiter post(std::string routine, std::string_view script,
                                      platform::http::Form form,
                                      Resend resend = Resend::WhenUnreadable);
    [[nodiscard]] WebCallAwaiter get(std::string routine, std::string_view script,
                                     Resend resend = Resend::WhenUnreadable);
    // A picture (PNG or JPEG) at a full address, as a reply names it.
    [[nodiscard]] PictureAwaiter picture(std::string address);

    // The base address of the web service (a setting) followed by the script's path.
    [[nodiscard]] std::string script_url(std::string_view script) const;
    // The engine's web client; null, with a game-log line, when the engine has none.
    [[nodiscard]] platform::http::WebClient* client() const;
    // Whether the device reports some network as reachable. Without a reachability service the
    // answer is yes, so the calls go on being tried.
    [[nodiscard]] bool network_reachable() const;

  private:
    friend class WebCallAwaiter;
    // The address of the script, kept where the screen shows it.
    std::string address_of(std::string_view script);
    // What a call does with the reply before its routine sees it.
    WebResult settle(const WebCallAwaiter::Call& call, platform::http::Response reply);
    platform::Routine delayed(std::function<void()> action);
    platform::Engine& engine() const;

    platform::Behaviour& owner_;
    std::map<std::string, Factory, std::less<>> routines_;
    std::map<std::string, FactoryWithText, std::less<>> routines_with_text_;
    Rerun rerun_;
    bool log_replies_ = false;
    std::string* address_ = nullptr;
};

// Whether the reply can be read: an HTTP error status carries a reply like any other; no
// connection, an unusable reply (too large) or an empty body cannot.
[[nodiscard]] bool has_reply(const platform::http::Response& reply);

// The text with its spaces (U+0020 only) stripped from both ends, as login and registration send
// e-mail addresses and passwords.
[[nodiscard]] std::string strip_spaces(std::string_view text);

}  // namespace game
