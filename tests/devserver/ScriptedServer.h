#pragma once

// A stand-in for the realtime server that a test scripts by hand: it listens on a free loopback
// port and hands over each connection the client under test opens, to be greeted (or not),
// read and answered frame by frame.

#include <chrono>
#include <cstdint>
#include <memory>

#include "TestClient.h"

namespace devserver::testing {

class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // The next connection, or nullptr when none comes within the timeout.
    [[nodiscard]] std::unique_ptr<TestClient> accept(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The server's greeting on an accepted connection: the handshake that gives the client its id.
void greet(TestClient& connection, std::uint16_t client_id = 1);

}  // namespace devserver::testing
