#pragma once

// One TCP connection of a bot to the realtime server: opened (from the bot's own source address
// when it has one), greeted by the server's handshake within the wait, then frames both ways,
// written one after the other. A reconnect makes a new one. Everything runs on the bot's strand;
// the connection tells its listener, which it does not keep alive, what happens.

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/realtime/Framing.h"

namespace devserver::bots {

using Strand = asio::strand<asio::io_context::executor_type>;

class BotConnection : public std::enable_shared_from_this<BotConnection> {
  public:
    // Why a connection ended by itself.
    // NotOpened: the connect failed. ClosedUngreeted: closed by the peer before its handshake.
    // HandshakeLate: no handshake within the wait. Lost: ended after the handshake.
    enum class End { NotOpened, ClosedUngreeted, HandshakeLate, Lost };

    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void on_handshake(BotConnection& connection) = 0;
        virtual void on_frame(BotConnection& connection,
                              const platform::realtime::Frame& frame) = 0;
        virtual void on_end(BotConnection& connection, End end) = 0;
    };

    BotConnection(Strand strand, std::weak_ptr<Listener> listener);

    // source: the loopback address to speak from, or none for the system's choice.
    void open(const asio::ip::tcp::endpoint& server, const std::optional<std::string>& source,
              std::chrono::milliseconds handshake_wait);
    void send(std::uint16_t tag, std::vector<std::uint8_t> body = {});
    // Closes without telling the listener.
    void close();

    [[nodiscard]] bool greeted() const { return greeted_; }

  private:
    void read();
    void write();
    void end(End why);

    asio::ip::tcp::socket socket_;
    asio::steady_timer handshake_timer_;
    std::weak_ptr<Listener> listener_;
    std::array<std::uint8_t, 4096> buffer_{};
    platform::realtime::FrameDecoder decoder_{1u << 20};  // replies to a bot are small
    std::deque<std::vector<std::uint8_t>> out_;
    bool greeted_ = false;
    bool closed_ = false;
};

}  // namespace devserver::bots
