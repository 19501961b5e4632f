#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/realtime/Framing.h"

namespace game::testing {

using namespace std::chrono_literals;

// Bound for every wait, so that a broken client fails a test instead of hanging it.
inline constexpr auto kPatience = 5s;

// A blocking game server on loopback with its own thread: accepts `connections` clients one after
// the other, completes the handshake (unless told not to) and runs the script on each. Declare it
// before the client so that the client closes first.
class LoopbackServer {
  public:
    using Script = std::function<void(asio::ip::tcp::socket&, int index)>;
    enum class Handshake { Send, Withhold };

    explicit LoopbackServer(Script script, int connections = 1,
                            Handshake handshake = Handshake::Send)
        : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          thread_([this, script = std::move(script), connections, handshake] {
              for (int index = 0; index < connections; ++index) {
                  asio::ip::tcp::socket socket(context_);
                  asio::error_code ec;
                  acceptor_.accept(socket, ec);
                  if (ec || stopping_) {
                      return;
                  }
                  if (handshake == Handshake::Send) {
                      send_bytes(socket, platform::realtime::encode_handshake(
                                             static_cast<std::uint16_t>(index + 1)));
                  }
                  script(socket, index);
              }
          }) {}

    ~LoopbackServer() {
        stopping_ = true;
        asio::error_code ec;
        asio::ip::tcp::socket poke(context_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    static void send_bytes(asio::ip::tcp::socket& socket, const std::vector<std::uint8_t>& bytes) {
        asio::error_code ec;
        asio::write(socket, asio::buffer(bytes), ec);
    }
    static void send_message(asio::ip::tcp::socket& socket, std::uint16_t tag,
                             const std::vector<std::uint8_t>& body) {
        send_bytes(socket, platform::realtime::encode_frame(0, tag, body));
    }

  private:
    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The frames a client sent, read on the server side; nullopt at EOF or on bad bytes.
class FrameSource {
  public:
    explicit FrameSource(asio::ip::tcp::socket& socket) : socket_(socket) {}

    std::optional<platform::realtime::Frame> next() {
        platform::realtime::Frame frame;
        for (;;) {
            const auto status = decoder_.next(frame);
            if (status == platform::realtime::FrameDecoder::Status::FrameReady) {
                return frame;
            }
            if (status == platform::realtime::FrameDecoder::Status::Invalid) {
                return std::nullopt;
            }
            std::uint8_t buffer[4096];
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
            if (ec) {
                return std::nullopt;
            }
            decoder_.feed(std::span(buffer, n));
        }
    }

  private:
    asio::ip::tcp::socket& socket_;
    platform::realtime::FrameDecoder decoder_;
};

// A one-shot signal between the test and the server thread, waited on with a bound.
class Signal {
  public:
    void raise() { promise_.set_value(); }
    bool raised() { return future_.wait_for(kPatience) == std::future_status::ready; }

  private:
    std::promise<void> promise_;
    std::future<void> future_ = promise_.get_future();
};

}  // namespace game::testing
