#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/realtime/RealtimeClient.h"

namespace game {

// What the networking manager needs of a realtime connection. The game runs on
// RealtimeClientLink; tests put a recording stand-in in its place to see every request's bytes
// and to decide whether a connect succeeds.
class RealtimeLink {
  public:
    virtual ~RealtimeLink() = default;

    [[nodiscard]] virtual platform::realtime::ConnectionState state() const = 0;
    // Synchronous; fails when the connection cannot be opened.
    [[nodiscard]] virtual platform::Result<> connect(const std::string& ipv4,
                                                     std::uint16_t port) = 0;
    [[nodiscard]] virtual bool send(std::uint16_t tag, std::span<const std::uint8_t> body) = 0;
    virtual platform::realtime::SubscriptionId subscribe(
        platform::realtime::MessageHandler handler) = 0;
    virtual void unsubscribe(platform::realtime::SubscriptionId id) = 0;
    // A handler that copies a message to the main thread keeps the result with the copy: while
    // too much is held, the link stops reading its connection. A stand-in may return nullptr.
    [[nodiscard]] virtual std::shared_ptr<platform::realtime::HeldMessage> hold(
        std::size_t bytes) = 0;
};

// The link over the platform's realtime client: one client for the life of the manager, reused
// for every reconnect and never closed by the game.
class RealtimeClientLink final : public RealtimeLink {
  public:
    explicit RealtimeClientLink(std::chrono::milliseconds handshake_wait)
        : client_(handshake_wait) {}

    [[nodiscard]] platform::realtime::ConnectionState state() const override {
        return client_.state();
    }
    [[nodiscard]] platform::Result<> connect(const std::string& ipv4, std::uint16_t port) override {
        return client_.connect(ipv4, port);
    }
    [[nodiscard]] bool send(std::uint16_t tag, std::span<const std::uint8_t> body) override {
        return client_.send(tag, body);
    }
    platform::realtime::SubscriptionId subscribe(
        platform::realtime::MessageHandler handler) override {
        return client_.subscribe(std::move(handler));
    }
    void unsubscribe(platform::realtime::SubscriptionId id) override { client_.unsubscribe(id); }
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(
        std::size_t bytes) override {
        return client_.hold(bytes);
    }

  private:
    platform::realtime::RealtimeClient client_;
};

}  // namespace game
