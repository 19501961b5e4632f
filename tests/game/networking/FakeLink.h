/*
 * Stands in for the network and the device so that manager tests run without sockets or threads. A
 * test queues outcomes for coming connects, the manager connects and sends through the
 * RealtimeLink interface, and the test then reads what was recorded or pushes a message into the
 * subscribed handlers with deliver. The helpers at the end build expected bodies byte by byte,
 * independently of MessageWriter.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/networking/RealtimeLink.h"
#include "platform/device/DeviceIdentity.h"

namespace game::testing {

using Bytes = std::vector<std::uint8_t>;

// A link that records what the manager sends and lets the test decide how connecting ends.
class FakeLink final : public RealtimeLink {
  public:
    // NoHandshake and Refused fail differently: the first returns success but leaves the state
    // Disconnected, the second returns an error. A caller therefore has to look at the state as
    // well as the result.
    enum class Outcome { Connects, NoHandshake, Refused };

    platform::realtime::ConnectionState current = platform::realtime::ConnectionState::Disconnected;
    // How the next connects end, first first; when empty, Outcome::NoHandshake.
    std::deque<Outcome> outcomes;
    int connect_calls = 0;
    std::string last_host;
    std::uint16_t last_port = 0;
    // Holds only what was accepted while Connected; a send refused for lack of a connection leaves
    // no entry.
    std::vector<std::pair<std::uint16_t, Bytes>> sent;

    [[nodiscard]] platform::realtime::ConnectionState state() const override { return current; }

    platform::Result<> connect(const std::string& ipv4, std::uint16_t port) override {
        ++connect_calls;
        last_host = ipv4;
        last_port = port;
        Outcome outcome = Outcome::NoHandshake;
        // Each call uses up one outcome. With a single Connects queued, the first call connects
        // and a second one ends Disconnected.
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        switch (outcome) {
            case Outcome::Connects:
                current = platform::realtime::ConnectionState::Connected;
                break;
            case Outcome::NoHandshake:
                current = platform::realtime::ConnectionState::Disconnected;
                break;
            case Outcome::Refused:
                // Returns before the state is touched, so a refusal leaves current as it was.
                return platform::fail("connection refused");
        }
        return {};
    }

    [[nodiscard]] bool send(std::uint16_t tag, std::span<const std::uint8_t> body) override {
        if (current != platform::realtime::ConnectionState::Connected) {
            return false;
        }
        // The span does not own its bytes, so they are copied to outlast the call.
        sent.emplace_back(tag, Bytes(body.begin(), body.end()));
        return true;
    }

    platform::realtime::SubscriptionId subscribe(
        platform::realtime::MessageHandler handler) override {
        const auto id = next_id_++;
        handlers_.emplace(id, std::move(handler));
        return id;
    }
    void unsubscribe(platform::realtime::SubscriptionId id) override { handlers_.erase(id); }
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }

    [[nodiscard]] std::size_t subscriptions() const { return handlers_.size(); }

    // What the network thread does with a received message: runs every subscribed handler.
    void deliver(std::uint16_t tag, const Bytes& body) {
        // Runs on the calling thread, in order of subscription because ids ascend, and without
        // looking at the connection state.
        for (auto& [id, handler] : handlers_) {
            handler(tag, body);
        }
    }

    [[nodiscard]] std::vector<std::uint16_t> sent_tags() const {
        std::vector<std::uint16_t> tags;
        for (const auto& [tag, body] : sent) {
            tags.push_back(tag);
        }
        return tags;
    }

  private:
    std::map<platform::realtime::SubscriptionId, platform::realtime::MessageHandler> handlers_;
    // Only ever grows, so an id is not used again after its handler is removed.
    platform::realtime::SubscriptionId next_id_ = 1;
};

class FakeDevice final : public platform::device::DeviceIdentity {
  public:
    std::string unique = "device-1";
    platform::Result<std::string> android = std::string("abc");

    [[nodiscard]] std::string unique_identifier() override { return unique; }
    [[nodiscard]] platform::Result<std::string> android_id() override { return android; }
};

// A body text as the wire writes it, for ASCII texts: byte count, then UTF-16 little-endian.
inline Bytes text_bytes(std::string_view ascii) {
    // The count is in bytes, not characters, and goes out high byte first. "abc" gives 0, 0, 0, 6
    // and then a, 0, b, 0, c, 0: ten bytes in total.
    const auto n = static_cast<std::uint32_t>(ascii.size() * 2);
    Bytes out = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        // The high byte of the UTF-16 unit, which is zero for ASCII only.
        out.push_back(0);
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace game::testing
