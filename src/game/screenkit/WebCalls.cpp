/*
 * Runs a screen's web routines by name and carries their requests from address to sorted reply. A
 * routine calls post or get, which finds the client, records the address and returns an awaiter.
 * When the reply arrives, the awaiter passes it through settle, which decides on a re-run, logs
 * the body if wanted and splits it into records. A re-run goes through a delayed routine on the
 * owner, which then starts a fresh routine from the table.
 */
#include "game/screenkit/WebCalls.h"

#include <utility>

#include "game/models/GameLog.h"
#include "game/screenkit/WebReply.h"
#include "platform/Services.h"
#include "platform/device/NetworkReachability.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"

namespace game {

using platform::http::Outcome;

void WebCalls::add(std::string name, Factory factory) {
    routines_.insert_or_assign(std::move(name), std::move(factory));
}

// Kept in a separate table, so one name may be registered both with and without a text.
void WebCalls::add_with_text(std::string name, FactoryWithText factory) {
    routines_with_text_.insert_or_assign(std::move(name), std::move(factory));
}

bool WebCalls::has(std::string_view name) const {
    return routines_.find(name) != routines_.end();
}

bool WebCalls::has_with_text(std::string_view name) const {
    return routines_with_text_.find(name) != routines_with_text_.end();
}

bool WebCalls::start(std::string_view name) {
    auto it = routines_.find(name);
    if (it == routines_.end()) {
        return false;
    }
    // The factory is called on each start, so every run gets a new routine and not a finished one.
    owner_.start_routine(it->second());
    return true;
}

bool WebCalls::start(std::string_view name, std::string text) {
    auto it = routines_with_text_.find(name);
    if (it == routines_with_text_.end()) {
        return false;
    }
    owner_.start_routine(it->second(std::move(text)));
    return true;
}

bool WebCalls::rerun(std::string_view name) {
    if (!has(name)) {
        return false;
    }
    // The name is copied into a string because the view may no longer be valid when the wait ends.
    // start looks the name up again then, so a factory replaced meanwhile is the one used.
    after_delay([this, routine = std::string(name)] { (void)start(routine); });
    return true;
}

bool WebCalls::rerun(std::string_view name, std::string text) {
    if (!has_with_text(name)) {
        return false;
    }
    // The lambda is mutable so that the stored text can be moved into start; the action therefore
    // works for one run only.
    after_delay([this, routine = std::string(name), value = std::move(text)]() mutable {
        (void)start(routine, std::move(value));
    });
    return true;
}

void WebCalls::after_delay(std::function<void()> action) {
    owner_.start_routine(delayed(std::move(action)));
}

// The action is taken by value so that it lives in the coroutine across the wait. A reference
// could dangle by the time it is called.
platform::Routine WebCalls::delayed(std::function<void()> action) {
    co_await platform::WaitForSecondsRealtime{kRerunDelaySeconds};
    action();
}

platform::Engine& WebCalls::engine() const {
    return owner_.engine();
}

// Joins base and script with no separator, so one of them must supply the slash. Without settings
// the result is the script path alone.
std::string WebCalls::script_url(std::string_view script) const {
    std::string address;
    if (engine().services().settings != nullptr) {
        address = engine().services().settings->web.base_url;
    }
    address.append(script);
    return address;
}

platform::http::WebClient* WebCalls::client() const {
    platform::http::WebClient* web = engine().services().web;
    if (web == nullptr) {
        GameLog::LogError("ERROR the screen has no web client");
    }
    return web;
}

std::string WebCalls::address_of(std::string_view script) {
    std::string address = script_url(script);
    if (address_ != nullptr) {
        *address_ = address;
    }
    return address;
}

// Without a client the awaiter holds no pending request, so awaiting it continues at once with
// NoClient. The address is recorded only when a client exists.
WebCallAwaiter WebCalls::post(std::string routine, std::string_view script,
                              platform::http::Form form, Resend resend) {
    WebCallAwaiter::Call call{std::move(routine), resend, std::nullopt, true};
    platform::http::WebClient* web = client();
    if (web == nullptr) {
        return WebCallAwaiter(*this, std::move(call), std::nullopt);
    }
    return WebCallAwaiter(*this, std::move(call), web->post(address_of(script), std::move(form)));
}

WebCallAwaiter WebCalls::get(std::string routine, std::string_view script, Resend resend) {
    WebCallAwaiter::Call call{std::move(routine), resend, std::nullopt, true};
    platform::http::WebClient* web = client();
    if (web == nullptr) {
        return WebCallAwaiter(*this, std::move(call), std::nullopt);
    }
    return WebCallAwaiter(*this, std::move(call), web->get(address_of(script)));
}

PictureAwaiter WebCalls::picture(std::string address) {
    platform::http::WebClient* web = client();
    if (web == nullptr) {
        return PictureAwaiter(std::nullopt);
    }
    return PictureAwaiter(web->get_texture(std::move(address)));
}

platform::http::PictureResponse PictureAwaiter::await_resume() {
    // Reports the absent client as an error in the response, so the caller handles it like a
    // failed download.
    if (!pending_) {
        platform::http::PictureResponse none;
        none.error = "no web client";
        return none;
    }
    return pending_->await_resume();
}

// With WhenDisconnected, an empty body on a working connection is Lost but asks for no re-run;
// with WhenUnreadable, the same reply does. An HTTP error status with a body counts as Replied.
WebResult WebCalls::settle(const WebCallAwaiter::Call& call, platform::http::Response reply) {
    const bool readable = has_reply(reply);
    const bool resent = call.resend == Resend::WhenUnreadable     ? !readable
                        : call.resend == Resend::WhenDisconnected ? reply.connection_error()
                                                                  : false;
    if (resent) {
        // A call with a text restarts directly through rerun and bypasses the screen's own rule,
        // which receives only a routine name.
        if (call.rerun_text) {
            (void)rerun(call.routine, *call.rerun_text);
        } else if (rerun_) {
            rerun_(call.routine);
        }
    } else if (log_replies_ && call.log_reply && !reply.connection_error()) {
        // A failed connection has no body to log.
        GameLog::LogMessage(reply.body);
    }
    WebResult result;
    result.status = readable ? WebResult::Status::Replied : WebResult::Status::Lost;
    // A call that qualified for a re-run is reported as Lost even if no rule is set, so the
    // waiting routine does not act on its reply.
    if (resent) {
        result.status = WebResult::Status::Lost;
    }
    if (result.replied()) {
        result.records = split_records(reply.body);
    }
    // Moved last, because the logging and the splitting above still read the body.
    result.reply = std::move(reply);
    return result;
}

WebResult WebCallAwaiter::await_resume() {
    // A default WebResult has the status NoClient.
    if (!pending_) {
        return WebResult{};
    }
    return calls_->settle(call_, pending_->await_resume());
}

bool WebCalls::network_reachable() const {
    const platform::device::NetworkReachability* reachability = engine().services().reachability;
    return reachability == nullptr || reachability->is_reachable();
}

bool has_reply(const platform::http::Response& reply) {
    return (reply.outcome == Outcome::Success || reply.outcome == Outcome::HttpError) &&
           !reply.body.empty();
}

std::string strip_spaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // Both ends are inclusive, hence the + 1: in "  a b " the first is 2 and the last is 4, so 3
    // characters, "a b", remain. Inner spaces and tabs are kept.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace game
