#pragma once

// Web requests over one libcurl multi handle, driven from the main thread: poll() runs once a frame
// (attach() registers it as an engine frame service), moves every transfer on without blocking and
// completes the finished ones. A routine awaits the result:
//
//     auto reply = co_await web.post(url, {{"email", email}, {"password", password}});
//     if (reply.connection_error()) { ... }
//
// There is no thread of its own. Every request:
// - verifies the TLS peer and its host name; a CA file may be given for local certificates (never
//   is verification turned off);
// - speaks and follows only http and https (a redirect elsewhere is a connection error), at most
//   `max_redirects` hops;
// - is bounded in time (connect and total time-outs) and in reply size.
// Form fields are sent as application/x-www-form-urlencoded UTF-8, every name and value
// percent-encoded. Request bodies and replies are never logged: they carry passwords and sessions.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Routine.h"
#include "platform/http/WebResponse.h"

namespace platform {
class Engine;
}

namespace platform::http {

struct WebClientOptions {
    // A CA bundle for verifying peers (a local dev certificate); nullopt = the system's store.
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    long max_redirects = 5;
    std::size_t max_body_bytes = std::size_t{8} << 20;
};

class WebClient {
  public:
    explicit WebClient(WebClientOptions options = {});
    // Transfers still running end as connection errors, so no awaiting routine waits forever.
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // A form post of the fields in the given order.
    [[nodiscard]] CompletionAwaiter<Response> post(std::string url, Form form);
    // A plain GET.
    [[nodiscard]] CompletionAwaiter<Response> get(std::string url);
    // Downloads a PNG or JPEG picture into a sprite.
    [[nodiscard]] CompletionAwaiter<PictureResponse> get_texture(std::string url);

    // Moves the transfers on without blocking and completes the finished ones.
    void poll();
    // Blocks until a transfer has something to do or the time has passed (headless runs and tests
    // that want to yield to a server), then polls.
    void wait(std::chrono::milliseconds at_most);
    // Polls once every frame of the engine. The client must outlive the engine's frames.
    void attach(Engine& engine);

    [[nodiscard]] std::size_t in_flight() const;
    [[nodiscard]] const WebClientOptions& options() const { return options_; }

  private:
    // Sets up one transfer (a form post when `form` is given) and hands back its awaiter.
    template <class Result>
    CompletionAwaiter<Result> start(const std::string& url, const Form* form);

    struct Impl;  // the multi handle and its transfers; keeps curl.h out of game code
    WebClientOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
