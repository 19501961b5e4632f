#pragma once

// A client for the realtime connection (framing in Framing.h): one TCP connection to an IPv4
// address, set up when the server's handshake command hands out the client's id. Game messages
// are raised to subscribers on the client's own network thread; commands and pings are consumed
// here. The object is meant to be reused for every reconnect.
//
// Threads: one network thread per client, started by the constructor and joined by the
// destructor. connect(), disconnect() and send() may be called from any thread except that
// connect() must not be called from a message handler (it would wait on its own thread).
//
// Memory is bounded against a hostile or broken server: a frame longer than
// kMaxReceivedFrameLength ends the connection (logged) before any of it is buffered; while
// handlers hold more than kMaxHandOverBytes of messages handed on to another thread (see hold()),
// the client stops reading the socket, so TCP makes the server wait; and a write queue past
// kMaxQueuedWriteBytes (a server that sends ping requests but reads nothing) ends the connection
// (logged).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/Result.h"
#include "platform/realtime/Framing.h"

namespace platform::realtime {

enum class ConnectionState {
    Disconnected = 0,   // never connected, closed by disconnect(), or no handshake within the wait
    Connecting = 1,     // connect() is opening the socket or waiting for the handshake
    Connected = 2,      // the handshake came; messages flow
    Disconnecting = 3,  // disconnect() is closing the connection
    Interrupted = 4,  // the connection ended without being asked to (peer closed, error, bad frame)
};

// Receives one game message: its tag and body (valid only during the call).
using MessageHandler = std::function<void(std::uint16_t tag, std::span<const std::uint8_t> body)>;
using SubscriptionId = std::uint64_t;

// Bytes a handler handed on to another thread, counted until this object is destroyed (when that
// thread is done with them). Thread-safe.
class HeldMessage {
  public:
    class Gate;
    HeldMessage(std::shared_ptr<Gate> gate, std::size_t bytes);
    ~HeldMessage();
    HeldMessage(const HeldMessage&) = delete;
    HeldMessage& operator=(const HeldMessage&) = delete;

  private:
    std::shared_ptr<Gate> gate_;
    std::size_t bytes_;
};

class RealtimeClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultHandshakeWait{10'000};
    // A whole season's weekly board arrives in one frame: one entry per ranked player.
    static constexpr std::uint32_t kMaxReceivedFrameLength = 64u << 20;
    // What the game's server takes in one frame from a client.
    static constexpr std::size_t kMaxSendBodySize = (1u << 20) - kMinFrameLength;
    static constexpr std::size_t kMaxHandOverBytes = 8u << 20;
    static constexpr std::size_t kMaxQueuedWriteBytes = 4u << 20;

    explicit RealtimeClient(std::chrono::milliseconds handshake_wait = kDefaultHandshakeWait);
    ~RealtimeClient();
    RealtimeClient(const RealtimeClient&) = delete;
    RealtimeClient& operator=(const RealtimeClient&) = delete;

    // Synchronous: opens TCP to ipv4:port and waits for the handshake. Fails when the open fails
    // (refused, unreachable, or the address is not a dotted IPv4 address). When the handshake
    // does not come within the wait (which also bounds a slow open), or the peer closes first,
    // it closes and succeeds with the state not Connected. Does nothing when already Connected.
    [[nodiscard]] platform::Result<> connect(const std::string& ipv4, std::uint16_t port);
    // Closes the connection (if any) and waits until it is closed; the state becomes Disconnected.
    void disconnect();

    // Queues one game message (flags 0) for in-order delivery. False when not Connected or when
    // the body is larger than kMaxSendBodySize.
    [[nodiscard]] bool send(std::uint16_t tag, std::span<const std::uint8_t> body);

    [[nodiscard]] ConnectionState state() const { return state_.load(); }
    [[nodiscard]] bool is_connected() const { return state() == ConnectionState::Connected; }
    // The id handed out by the latest handshake (0 before the first).
    [[nodiscard]] std::uint16_t client_id() const { return client_id_.load(); }

    // A multicast event: a handler subscribed twice runs twice per message. A handler that
    // throws does not end the connection. Handlers run on the network thread; unsubscribing
    // from another thread may let a message that is already being delivered reach it once more.
    SubscriptionId subscribe(MessageHandler handler);
    void unsubscribe(SubscriptionId id);

    // Called by a handler that hands a message of `bytes` on to another thread: keep the result
    // with the copy and drop it when the copy has been consumed.
    [[nodiscard]] std::shared_ptr<HeldMessage> hold(std::size_t bytes);
    // Bytes of messages held now.
    [[nodiscard]] std::size_t held_bytes() const;
    // True while reading is stopped because too much is held.
    [[nodiscard]] bool reading_paused() const;

  private:
    class Io;  // the Asio side, touched only on the network thread
    friend class Io;

    void set_state(ConnectionState s) { state_.store(s); }
    void set_client_id(std::uint16_t id) { client_id_.store(id); }
    void deliver(std::uint16_t tag, std::span<const std::uint8_t> body);

    std::chrono::milliseconds handshake_wait_;
    std::atomic<ConnectionState> state_{ConnectionState::Disconnected};
    std::atomic<std::uint16_t> client_id_{0};

    class Subscribers;
    std::unique_ptr<Subscribers> subscribers_;
    std::shared_ptr<HeldMessage::Gate> gate_;
    std::unique_ptr<Io> io_;
    std::mutex control_mutex_;  // one connect() or disconnect() at a time
};

}  // namespace platform::realtime
