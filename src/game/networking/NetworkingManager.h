#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/networking/RealtimeLink.h"
#include "game/networking/Tags.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Subscription.h"

namespace platform {
class Engine;
namespace realtime {
class MessageWriter;
class MessageReader;
}  // namespace realtime
}  // namespace platform

namespace game {

class Library;

// The one realtime connection to the game server, attached to the surviving object "Library".
// Requests are fire-and-forget: every operation below returns nothing and reports nothing; the
// outcome arrives later as a server message, which the network thread hands to the main thread
// and OnMessageReceived routes to its handler at the start of the next frame.
//
// Requests that find the connection down reconnect first (Connect, then back_to_logging_in), and
// block the main thread for as long as the connect lasts (up to the handshake wait).
class NetworkingManager final : public platform::Behaviour {
  public:
    explicit NetworkingManager(std::unique_ptr<RealtimeLink> link);
    ~NetworkingManager() override;

    [[nodiscard]] std::string_view kind() const override { return "NetworkingManager"; }

    // The manager, attached to the object "Library" on first use with a realtime client of its
    // own. Null when the engine has no "Library" object yet.
    static NetworkingManager* Instance(platform::Engine& engine);
    // As Instance, with the given link when the manager has to be made (tests).
    static NetworkingManager* Instance(platform::Engine& engine,
                                       std::unique_ptr<RealtimeLink> link);

    void awake() override;
    // Sends the requests that waited for the link indicator (see notify_reconnects).
    void update() override;

    // The screen's link indicator hears of a reconnect before it starts: the notice answers
    // whether the indicator's "Reconnecting…" is on screen already (drawn in an earlier frame).
    // While it is not, the reconnect and every request that needs it wait for the next frame,
    // so that the indicator stands while the reconnect blocks. Taken back with the
    // subscription; without a notice reconnects start at once.
    using ReconnectNotice = std::function<bool()>;
    [[nodiscard]] platform::Subscription notify_reconnects(ReconnectNotice notice);
    // Requests waiting for the indicator to be drawn.
    [[nodiscard]] std::size_t waiting_requests() const { return waiting_.size(); }

    [[nodiscard]] platform::realtime::ConnectionState ConnectionState() const;
    [[nodiscard]] bool IsConnected() const;

    // Connects to the server of the settings. True when connected afterwards (or already);
    // false when connecting is under way, the server refused, or no handshake came in time.
    bool Connect();

    // The fallback device identifier: the MD5 of "android_id" as UTF-8, as 32 lowercase hex
    // digits. The error says why when the setting cannot be read.
    [[nodiscard]] static platform::Result<std::string> GetDeviceID(
        platform::device::DeviceIdentity& device);
    // 32 lowercase hex digits of the MD5 digest of the bytes; nullopt when the digest fails.
    [[nodiscard]] static std::optional<std::string> md5_hex(std::string_view bytes);

    // Handles one server message on the main thread.
    void OnMessageReceived(std::uint16_t tag, std::span<const std::uint8_t> body);
    // Ends the session on the client side: the main loop returns to the title screen. The
    // connection stays open.
    void logOut();

    // --- requests
    void GetInitialData(const std::string& email);
    void back_to_logging_in();
    void click();
    void buy(const std::string& type);
    void buyAll(const std::string& type, std::int32_t number);
    void advert_start();
    void advert_stop();
    // A completed advert. While disconnected it reconnects; when that fails it tries again once a
    // second until a connection is made. The completion is delivered exactly once.
    void advert_completed(const std::string& ad_company, std::int32_t amount);
    void advert_completed_video();
    void video_watched();
    void fetch_rankings();
    void fetch_previous_rankings();
    // Asks the game server to delete the account. Reconnects when down; returns false when the
    // request could not be sent (no game server), so that the screen can say the account was
    // not deleted.
    bool DeleteAccount();
    void pause();
    void unpause();
    void maintenance();
    void track_click();
    void fetch_update();
    void ratic();
    void boost_on();
    void boost_off();
    void videos_on();
    void videos_off();
    void fetch_enj_balance();
    void buyBoost(std::int32_t amount);
    void ping_server();
    void axe(std::int32_t axe);

    // Messages handled so far (diagnostics).
    [[nodiscard]] std::uint64_t messages_handled() const { return messages_handled_; }
    // Advert completions still waiting for a connection.
    [[nodiscard]] int pending_advert_completions() const { return pending_adverts_; }

    // The players online: the game's data model names this list among the session's state, so it
    // stays; nothing in the client fills or reads it.
    std::vector<std::string> playersOnline;

  private:
    // What a request does when it finds the connection down.
    enum class Reconnect {
        No,               // drop the request
        Yes,              // Connect, then back_to_logging_in
        ThenInitialData,  // Connect, then GetInitialData with the logged-in e-mail
    };

    // Whether the message went out (or waits for the next frame, see notify_reconnects; a
    // request that must answer at once passes may_wait = false).
    bool request(Tag tag, Reconnect rule, const platform::realtime::MessageWriter& body);
    bool request(Tag tag, Reconnect rule);
    bool request_bytes(Tag tag, Reconnect rule, std::span<const std::uint8_t> body,
                       bool may_wait = true);
    void transmit(Tag tag, const platform::realtime::MessageWriter& body);
    void write_login(Tag tag, const std::string& email);
    [[nodiscard]] std::string device_id();
    [[nodiscard]] Library* library();
    void set_error_text(std::string_view text);
    platform::Routine deliver_advert_completed(std::string ad_company, std::int32_t amount);

    // Dispatch.
    using Action = void (*)(NetworkingManager&, platform::realtime::MessageReader&);
    static Action action_for(std::uint16_t tag);

    struct WaitingRequest {
        Tag tag;
        Reconnect rule;
        std::vector<std::uint8_t> body;
    };
    std::vector<WaitingRequest> waiting_;
    ReconnectNotice reconnect_notice_;
    std::uint64_t notice_generation_ = 0;

    Library* library_ = nullptr;
    std::unique_ptr<RealtimeLink> client_;
    bool subscribed_ = false;
    std::uint64_t messages_handled_ = 0;
    int pending_adverts_ = 0;
};

}  // namespace game
