#pragma once

// A blocking test peer for the realtime server, built on the platform codec: it connects,
// reads the handshake, sends game messages and waits (bounded) for the next frame. It also
// serves as the server's end of a connection a test accepted (ScriptedServer.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/realtime/Framing.h"

namespace devserver::testing {

class TestClient {
  public:
    // Connects to 127.0.0.1:port from the loopback address `source` (any of 127.0.0.0/8, so
    // that a test can speak from another peer address), sends `preface` first (a proxy's PROXY
    // header) and waits for the handshake.
    explicit TestClient(std::uint16_t port, const char* source = "127.0.0.1",
                        std::string_view preface = {});
    // Takes a connected socket as it is: the server's end of a connection a test accepted.
    struct Accepted {
        int fd;
    };
    explicit TestClient(Accepted accepted) : fd_(accepted.fd) {}
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    [[nodiscard]] bool connected() const { return fd_ >= 0; }
    [[nodiscard]] std::optional<std::uint16_t> client_id() const { return client_id_; }

    void send(std::uint16_t tag, std::span<const std::uint8_t> body = {});
    void send_raw(std::span<const std::uint8_t> bytes);
    // The next game frame (pings and commands are skipped), or nullopt on timeout or close.
    [[nodiscard]] std::optional<platform::realtime::Frame> receive(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // True when the server closed the connection within the timeout.
    [[nodiscard]] bool closed_by_peer(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  private:
    bool fill(std::chrono::milliseconds timeout);  // false on timeout or close

    int fd_ = -1;
    bool peer_closed_ = false;
    // As much as the game client takes: the dev server's boards come whole.
    platform::realtime::FrameDecoder decoder_{64u << 20};
    std::optional<std::uint16_t> client_id_;
};

}  // namespace devserver::testing
