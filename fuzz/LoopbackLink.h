#pragma once

// The realtime connection as the fuzz targets give it to the networking manager: it accepts every
// request, and the target hands it the server's messages as the network thread would.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "game/networking/RealtimeLink.h"

namespace delvora::fuzz {

class LoopbackLink final : public game::RealtimeLink {
  public:
    using ConnectionState = platform::realtime::ConnectionState;
    using SubscriptionId = platform::realtime::SubscriptionId;

    // Down until the manager connects, which is when it subscribes its handler.
    [[nodiscard]] ConnectionState state() const override {
        return connected_ ? ConnectionState::Connected : ConnectionState::Disconnected;
    }
    platform::Result<> connect(const std::string&, std::uint16_t) override {
        connected_ = true;
        return {};
    }
    [[nodiscard]] bool send(std::uint16_t, std::span<const std::uint8_t>) override { return true; }
    SubscriptionId subscribe(platform::realtime::MessageHandler handler) override {
        handlers_.emplace(next_id_, std::move(handler));
        return next_id_++;
    }
    void unsubscribe(SubscriptionId id) override { handlers_.erase(id); }
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }

    void deliver(std::uint16_t tag, std::span<const std::uint8_t> body) {
        for (auto& [id, handler] : handlers_) {
            handler(tag, body);
        }
    }

  private:
    std::map<SubscriptionId, platform::realtime::MessageHandler> handlers_;
    SubscriptionId next_id_ = 1;
    bool connected_ = false;
};

}  // namespace delvora::fuzz
