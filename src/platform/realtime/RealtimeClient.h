#pragma once

// A client for the realtime connection (framing in Framing.h): one TCP connection to an IPv4
// address, set up when the server's handshake command hands out the client's id. Game messages
// are raised to subscribers on the client's own network thread; commands and pings are consumed
// here. The object is meant to be reused for every reconnect.
//
// Threads: one network thread per client, started by the constructor and joined by the
// destructor. connect(), disconnect() and send() may be called from any thread except that
// connect() must not be called from a message handler (it would wait on its own thread).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>

namespace platform::realtime {

enum class ConnectionState {
    Disconnected = 0,   // never connected, closed by disconnect(), or no handshake within the wait
    Connecting = 1,     // connect() is opening the socket or waiting for the handshake
    Connected = 2,      // the handshake came; messages flow
    Disconnecting = 3,  // disconnect() is closing the connection
    Interrupted = 4,  // the connection ended without being asked to (peer closed, error, bad frame)
};

// The TCP open failed: refused, unreachable, or the address is not a dotted IPv4 address.
class ConnectionRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Receives one game message: its tag and body (valid only during the call).
using MessageHandler = std::function<void(std::uint16_t tag, std::span<const std::uint8_t> body)>;
using SubscriptionId = std::uint64_t;

class RealtimeClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultHandshakeWait{10'000};

    explicit RealtimeClient(std::chrono::milliseconds handshake_wait = kDefaultHandshakeWait);
    ~RealtimeClient();
    RealtimeClient(const RealtimeClient&) = delete;
    RealtimeClient& operator=(const RealtimeClient&) = delete;

    // Synchronous: opens TCP to ipv4:port and waits for the handshake. Throws ConnectionRefused
    // when the open fails. When the handshake does not come within the wait (which also bounds a
    // slow open), or the peer closes first, it closes and returns normally with the state not
    // Connected. Does nothing when already Connected.
    void connect(const std::string& ipv4, std::uint16_t port);
    // Closes the connection (if any) and waits until it is closed; the state becomes Disconnected.
    void disconnect();

    // Queues one game message (flags 0) for in-order delivery. False when not Connected or when
    // the body is larger than one frame can carry.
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
    std::unique_ptr<Io> io_;
    std::mutex control_mutex_;  // one connect() or disconnect() at a time
};

}  // namespace platform::realtime
