#pragma once

// A realtime server inside the test: a blocking loopback acceptor on its own thread, and what a
// script on it needs to speak the framed protocol.

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/realtime/Framing.h"

namespace platform::testing {

using namespace std::chrono_literals;

// Bound for every wait, so that a broken client fails a test instead of hanging it.
inline constexpr auto kPatience = 5s;

// Accepts `connections` clients one after the other and runs the script on each; the script
// speaks first if the protocol wants a handshake. Declare it before the client so that the
// client closes first.
class LoopbackServer {
  public:
    using Script = std::function<void(asio::ip::tcp::socket&, int index)>;

    explicit LoopbackServer(Script script, int connections = 1);
    // A test that failed early may leave the server waiting in accept(): a last connection of
    // its own wakes it.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Writes the bytes as they are; a client that went away is no error of the server's.
void send_bytes(asio::ip::tcp::socket& socket, const std::vector<std::uint8_t>& bytes);
// One game message in its frame.
void send_message(asio::ip::tcp::socket& socket, std::uint16_t tag,
                  const std::vector<std::uint8_t>& body);
// Reads until the client closes its side.
void wait_for_eof(asio::ip::tcp::socket& socket);

// The frames a client sent, read on the server side; nullopt at EOF or on bad bytes.
class FrameSource {
  public:
    explicit FrameSource(asio::ip::tcp::socket& socket) : socket_(socket) {}

    std::optional<realtime::Frame> next();
    // The next `count` frames; fewer when the stream ends or goes bad first.
    std::vector<realtime::Frame> take(std::size_t count);
    // Reads frames until the stream ends or goes bad.
    void drain();

  private:
    asio::ip::tcp::socket& socket_;
    // A test client sends nothing near this; a larger frame is a fault of the client under test.
    realtime::FrameDecoder decoder_{1u << 20};
};

// Polls the condition until it holds (false after `patience`), running `between` after every
// failed look: a frame of the engine, say, when the answer arrives through it.
bool eventually(const std::function<bool()>& condition, const std::function<void()>& between = {},
                std::chrono::steady_clock::duration patience = kPatience);

// A one-shot signal between the test and the server thread, waited on with a bound.
class Signal {
  public:
    void raise() { promise_.set_value(); }
    // True once raised (false after kPatience).
    bool raised() { return future_.wait_for(kPatience) == std::future_status::ready; }

  private:
    std::promise<void> promise_;
    std::future<void> future_ = promise_.get_future();
};

}  // namespace platform::testing
