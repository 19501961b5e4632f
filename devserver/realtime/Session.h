#pragma once

// One client connection: the handshake, frame decoding, dispatch, and an ordered write queue.
// Everything a session does runs on its own strand, so its state needs no lock; other threads
// reach it only through post()ed work (deliver(), sweep(), close()).
//
// A frame over the size limit, a malformed length or a broken ping ends the connection; unknown
// tags and bad bodies do not (the dispatcher ignores them).

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "devserver/realtime/Dispatcher.h"
#include "platform/realtime/Framing.h"
#include "platform/time/Clock.h"

namespace devserver::realtime {

class Session;

// What a session tells the server about itself.
class SessionRegistry {
  public:
    virtual ~SessionRegistry() = default;
    // session now speaks for account (any older connection of the account stops doing so).
    virtual void bind(std::int64_t account_id, const std::shared_ptr<Session>& session) = 0;
    virtual void unbind(std::int64_t account_id, const Session& session) = 0;
    virtual void remove(const Session& session) = 0;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    // A connection that has said nothing at all for this long is closed.
    static constexpr std::chrono::seconds kSilenceLimit{600};
    // A client that lets this much output pile up unread is closed.
    static constexpr std::size_t kMaxQueuedBytes = 4u << 20;
    // The largest frame a client may send: requests are short (the game client takes far larger
    // frames from the server; the two limits are separate on purpose).
    static constexpr std::uint32_t kMaxFrameLength = 1u << 20;

    Session(asio::ip::tcp::socket socket, std::uint16_t client_id, Dispatcher& dispatcher,
            const platform::Clock& clock, SessionRegistry& registry);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the handshake and starts reading.
    void start();
    // Thread-safe: queue a message for this connection.
    void deliver(Outgoing message);
    // Thread-safe: the periodic checks (inactivity, the end of a video boost, silence).
    void sweep(platform::UtcTime now, int inactivity_seconds);
    // Thread-safe: a prize for the account this connection speaks for; marks it delivered
    // through on_sent when it was queued.
    void deliver_prize(std::int64_t account_id, Outgoing message, std::function<void()> on_sent);
    // Thread-safe: this connection no longer speaks for account (another one logged in).
    void release_account(std::int64_t account_id);
    // Thread-safe: ends the connection.
    void close();

    // Set once; readable from any thread.
    [[nodiscard]] std::uint16_t client_id() const { return client_id_; }

  private:
    void read();
    void on_read(std::size_t bytes);
    void handle(const platform::realtime::Frame& frame);
    void queue(std::vector<std::uint8_t> frame);
    void write();
    void close_now();
    void apply_binding(DispatchResult::Binding binding, std::int64_t previous_account);

    asio::ip::tcp::socket socket_;
    std::uint16_t client_id_;
    Dispatcher& dispatcher_;
    const platform::Clock& clock_;
    SessionRegistry& registry_;

    platform::realtime::FrameDecoder decoder_{kMaxFrameLength};
    platform::realtime::Frame frame_;
    std::array<std::uint8_t, 16 * 1024> read_buffer_{};
    std::deque<std::vector<std::uint8_t>> write_queue_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    ConnectionState state_;
    std::chrono::steady_clock::time_point last_heard_;
};

}  // namespace devserver::realtime
