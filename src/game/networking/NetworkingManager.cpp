/*
 * Carries the game's traffic with the server over one realtime link. Most outgoing calls go
 * through request_bytes, which, by their Reconnect rule, may first reopen the connection and log
 * in again, or hold the request until update sends it. Incoming messages are copied on the network
 * thread, queued for the main thread and given by OnMessageReceived to an action chosen by tag,
 * which stores the result in Data or the Library. A completed advert has its own path, retried
 * each second until a connection exists. The manager lives on the Library's object, so that must
 * exist first.
 */
#include "game/networking/NetworkingManager.h"

#include <openssl/evp.h>

#include <array>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/HandOverCost.h"
#include "game/networking/ServerMessages.h"
#include "platform/Services.h"
#include "platform/engine/DebugLog.h"
#include "platform/engine/Engine.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/settings/Settings.h"

namespace game {

using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;

NetworkingManager::NetworkingManager(std::unique_ptr<RealtimeLink> link)
    : client_(std::move(link)) {}

NetworkingManager::~NetworkingManager() = default;

NetworkingManager* NetworkingManager::Instance(platform::Engine& engine) {
    return Instance(engine, nullptr);
}

// Finds or creates the one manager on the Library's object. A link passed in is used only for
// creation; when a manager already exists, it is destroyed unused.
NetworkingManager* NetworkingManager::Instance(platform::Engine& engine,
                                               std::unique_ptr<RealtimeLink> link) {
    Library* library = Library::instance(engine);
    if (library == nullptr) {
        return nullptr;
    }
    platform::GameObject& object = library->game_object();
    if (auto* existing = object.get_component<NetworkingManager>()) {
        return existing;
    }
    if (!link) {
        // Without a link from the caller, a real client is made with the handshake wait the
        // services give.
        link = std::make_unique<RealtimeClientLink>(engine.services().realtime_handshake_wait);
    }
    return &object.add_component<NetworkingManager>(std::move(link));
}

void NetworkingManager::awake() {
    library_ = Library::instance(engine());
}

Library* NetworkingManager::library() {
    // Looks again when the lookup in awake found nothing, so a Library that appears later is still
    // picked up.
    if (library_ == nullptr) {
        library_ = Library::instance(engine());
    }
    return library_;
}

platform::realtime::ConnectionState NetworkingManager::ConnectionState() const {
    return client_->state();
}

bool NetworkingManager::IsConnected() const {
    return ConnectionState() == platform::realtime::ConnectionState::Connected;
}

void NetworkingManager::set_error_text(std::string_view text) {
    // A scene without the "error_text" object, or with one that has no label, simply shows
    // nothing.
    if (platform::GameObject* object = engine().find("error_text")) {
        if (auto* label = object->get_component<platform::Text>()) {
            label->text = std::string(text);
        }
    }
}

bool NetworkingManager::Connect() {
    using platform::realtime::ConnectionState;
    // Only a link that is neither connecting nor connected goes on to open. An attempt under way
    // returns false, so a caller cannot start a second one on top of it.
    switch (client_->state()) {
        case ConnectionState::Connecting:
            set_error_text("connecting");
            return false;
        case ConnectionState::Connected:
            set_error_text("already connected");
            return true;
        default:
            break;
    }
    // Without settings the default-constructed endpoint is used.
    platform::settings::RealtimeSettings endpoint;
    if (engine().services().settings != nullptr) {
        endpoint = engine().services().settings->realtime;
    }
    // Registered exactly once however often Connect runs, and before the connection opens:
    // a message the server sends right after the handshake (or while the registration was
    // being renewed) would otherwise reach no handler. The network thread only copies the
    // message and queues it for the main thread, which runs OnMessageReceived.
    if (!subscribed_) {
        subscribed_ = true;
        // The handler runs on the network thread, so it captures the link, the queue and this
        // behaviour's id instead of the manager, which is reached only on the main thread. The
        // hold lives in the queued closure and ends with it. For a body of 1,000 bytes it counts
        // 1,000 + 1,500 bytes plus 250 times the size of a std::string.
        const auto subscription = client_->subscribe(
            [link = client_.get(), queue = &engine().main_thread(), target = id()](
                std::uint16_t tag, std::span<const std::uint8_t> body) {
                // Counted as held, with what decoding it can make, until the main thread has run
                // (or dropped) the copy.
                queue->post(target,
                            [tag, bytes = std::vector<std::uint8_t>(body.begin(), body.end()),
                             held = link->hold(hand_over_cost(body.size()))](
                                platform::Behaviour& behaviour) {
                                if (auto* manager = dynamic_cast<NetworkingManager*>(&behaviour)) {
                                    manager->OnMessageReceived(tag, bytes);
                                }
                            });
            });
        // Taken back when the manager goes, before its link does.
        subscriptions().keep(platform::Subscription(
            [link = client_.get(), subscription] { link->unsubscribe(subscription); }));
    }
    // A failed attempt leaves the subscription in place, so the next Connect uses it again instead
    // of adding a second handler, which would process every message twice.
    if (const auto opened = client_->connect(endpoint.host, endpoint.port); !opened.ok()) {
        GameLog::LogWarning("Connect failed: " + opened.error());
        return false;
    }
    library_ = Library::instance(engine());
    // The state is asked again, so the result says whether the link is connected now and not
    // merely that opening it raised no error.
    return IsConnected();
}

// --- device identifier ---------------------------------------------------------------------

std::optional<std::string> NetworkingManager::md5_hex(std::string_view bytes) {
    // Sized for the largest digest OpenSSL produces; the length it reports must then be the 16
    // bytes of MD5.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != 16) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, and always two digits, so the byte 0x05 becomes "05" and 16 bytes give
        // 32 characters.
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

platform::Result<std::string> NetworkingManager::GetDeviceID(
    platform::device::DeviceIdentity& device) {
    platform::Result<std::string> android_id = device.android_id();
    // The device's own error is passed on unchanged, so device_id can report the reason.
    if (!android_id.ok()) {
        return android_id;
    }
    // std::string holds UTF-8 already: the digest runs over exactly those bytes.
    if (auto hex = md5_hex(*android_id)) {
        return std::move(*hex);
    }
    return platform::fail("the MD5 digest could not be computed");
}

std::string NetworkingManager::device_id() {
    if (engine().services().device == nullptr) {
        return "no device identity on this platform";
    }
    platform::device::DeviceIdentity& device = *engine().services().device;
    std::string unique = device.unique_identifier();
    // The unique identifier is preferred; the digest of the Android id is computed only when the
    // platform reports that it has none. If that fails too, the error text is returned in its
    // place, so the login body keeps its three strings.
    if (unique != platform::device::kIdentifierUnavailable) {
        return unique;
    }
    auto fallback = GetDeviceID(device);
    return fallback.ok() ? std::move(fallback).value() : fallback.error();
}

// --- requests ------------------------------------------------------------------------------

void NetworkingManager::transmit(Tag tag, const MessageWriter& body) {
    if (!client_->send(Tags::to_wire(tag), body.bytes())) {
        // A message the link refuses is logged and not kept for another try.
        GameLog::LogWarning("could not send " + Tags::name(tag));
    }
}

bool NetworkingManager::request(Tag tag, Reconnect rule, const MessageWriter& body) {
    return request_bytes(tag, rule, body.bytes());
}

bool NetworkingManager::request(Tag tag, Reconnect rule) {
    return request_bytes(tag, rule, {});
}

// Returns true when the request was put in the waiting list or when a connection was there to send
// it on, and false when there was none even after the reconnect its rule allows. With
// Reconnect::No a missing connection means the request is dropped at once.
bool NetworkingManager::request_bytes(Tag tag, Reconnect rule, std::span<const std::uint8_t> body,
                                      bool may_wait) {
    if (rule != Reconnect::No && !IsConnected()) {
        // Behind a request that waits, or before the indicator is on screen, it waits too.
        if (may_wait && (!waiting_.empty() || (reconnect_notice_ && !reconnect_notice_()))) {
            // The body is copied because the span refers to the caller's writer, which is gone by
            // the time update runs.
            waiting_.push_back({tag, rule, std::vector<std::uint8_t>(body.begin(), body.end())});
            return true;
        }
        Connect();
        // The login message goes out before the request itself, so the server receives them in
        // that order on the new connection. If Connect did not succeed, both login calls do
        // nothing and the check below returns false.
        if (rule == Reconnect::ThenInitialData) {
            Library* lib = library();
            GetInitialData(lib != nullptr ? lib->email() : std::string{});
        } else {
            back_to_logging_in();
        }
    }
    if (!IsConnected()) {
        return false;
    }
    if (!client_->send(Tags::to_wire(tag), body)) {
        // A refused send is only logged, and the result is still true: it tells that a connection
        // existed, not that the message arrived.
        GameLog::LogWarning("could not send " + Tags::name(tag));
    }
    return true;
}

void NetworkingManager::update() {
    if (waiting_.empty()) {
        return;
    }
    // In the order they were made; each reconnects as it would have, had it not waited.
    const auto waiting = std::exchange(waiting_, {});
    // The list was emptied first, and false rules out waiting again, so each request gets one
    // attempt. With three waiting, the first reconnects and logs in, and the other two find the
    // connection open. If reconnecting fails, each tries once for itself and is then dropped.
    for (const auto& r : waiting) {
        (void)request_bytes(r.tag, r.rule, r.body, false);
    }
}

platform::Subscription NetworkingManager::notify_reconnects(ReconnectNotice notice) {
    // The notice is asked whenever a request finds the connection gone and nothing else is
    // waiting; while it returns false, the request waits for update. Without a notice the
    // reconnect happens at once.
    reconnect_notice_ = std::move(notice);
    const std::uint64_t generation = ++notice_generation_;
    // A later notice replaces this one; releasing this one then leaves it alone. Released after
    // the manager has gone, it does nothing.
    return platform::Subscription(subscriptions().guard([this, generation] {
        // With a first notice numbered 1 and its replacement numbered 2, releasing the first
        // compares 2 with 1 and leaves the replacement working.
        if (notice_generation_ == generation) {
            reconnect_notice_ = nullptr;
        }
    }));
}

void NetworkingManager::write_login(Tag tag, const std::string& email) {
    // Returning quietly lets the callers run this straight after Connect without looking at its
    // result.
    if (!IsConnected()) {
        return;
    }
    MessageWriter body;
    // The body is e-mail, application version and device id, in this order, for both login tags;
    // the strings carry no names, so the order is what identifies them.
    body.write_string(email);
    body.write_string(engine().application().version);
    body.write_string(device_id());
    transmit(tag, body);
}

void NetworkingManager::GetInitialData(const std::string& email) {
    write_login(Tag::SET_NAME, email);
}

// Logs in again under RECONNECT_ME with the stored e-mail, or an empty one when there is no
// Library, whereas GetInitialData sends the same body under SET_NAME.
void NetworkingManager::back_to_logging_in() {
    Library* lib = library();
    write_login(Tag::RECONNECT_ME, lib != nullptr ? lib->email() : std::string{});
}

void NetworkingManager::click() {
    // A click made without a connection is dropped and does not cause a reconnect.
    request(Tag::CLICK, Reconnect::No);
}

void NetworkingManager::buy(const std::string& type) {
    MessageWriter body;
    body.write_string(type);
    request(Tag::BUY, Reconnect::Yes, body);
}

void NetworkingManager::buyAll(const std::string& type, std::int32_t number) {
    MessageWriter body;
    // The text comes before the number; the receiver has to read them in the same order.
    body.write_string(type).write_int(number);
    request(Tag::BUY_ALL, Reconnect::Yes, body);
}

void NetworkingManager::advert_start() {
    request(Tag::ADVERT_START, Reconnect::Yes);
}
void NetworkingManager::advert_stop() {
    request(Tag::ADVERT_STOP, Reconnect::Yes);
}

void NetworkingManager::advert_completed(const std::string& ad_company, std::int32_t amount) {
    MessageWriter body;
    body.write_string(ad_company).write_int(amount);
    // Does not use request, which would drop the message when the reconnect fails.
    if (!IsConnected()) {
        Connect();
        back_to_logging_in();
        if (!IsConnected()) {
            // Kept until a connection is made, then sent once (a second delivery would credit
            // the advert twice).
            start_routine(deliver_advert_completed(ad_company, amount));
            return;
        }
    }
    transmit(Tag::ADVERT_COMPLETED, body);
}

// The text is taken by value because a coroutine keeps its parameters across waits, while a
// reference would outlive the caller's string.
platform::Routine NetworkingManager::deliver_advert_completed(std::string ad_company,
                                                              std::int32_t amount) {
    // Counts this advert as pending from here until a connection is found, so several undelivered
    // adverts add up.
    ++pending_adverts_;
    for (;;) {
        // Waits before the first try, as the caller has only just failed to connect.
        co_await platform::WaitForSeconds{1};
        // Another request may have restored the connection during the wait; then there is no
        // second login and the advert is sent directly.
        if (!IsConnected()) {
            Connect();
            back_to_logging_in();
        }
        if (IsConnected()) {
            break;
        }
    }
    --pending_adverts_;
    MessageWriter body;
    body.write_string(ad_company).write_int(amount);
    transmit(Tag::ADVERT_COMPLETED, body);
}

void NetworkingManager::advert_completed_video() {
    request(Tag::ADVERT_COMPLETED_VIDEO, Reconnect::Yes);
}
void NetworkingManager::video_watched() {
    request(Tag::VIDEO, Reconnect::Yes);
}
void NetworkingManager::fetch_rankings() {
    request(Tag::RANKINGS, Reconnect::Yes);
}
void NetworkingManager::fetch_previous_rankings() {
    request(Tag::PREVIOUS_RANKINGS, Reconnect::Yes);
}
// With waiting ruled out, false means there was no connection even after a reconnect, and true
// that sending was tried.
bool NetworkingManager::DeleteAccount() {
    // The screen must know at once whether the request went out.
    return request_bytes(Tag::DELETE_ACCOUNT, Reconnect::Yes, {}, false);
}
void NetworkingManager::pause() {
    request(Tag::PAUSE, Reconnect::Yes);
}
void NetworkingManager::unpause() {
    request(Tag::UNPAUSE, Reconnect::Yes);
}
void NetworkingManager::maintenance() {
    request(Tag::MAINTENANCE, Reconnect::Yes);
}
void NetworkingManager::track_click() {
    request(Tag::TRACK_CLICK, Reconnect::Yes);
}
void NetworkingManager::fetch_update() {
    request(Tag::FETCH_UPDATE, Reconnect::Yes);
}
void NetworkingManager::ratic() {
    request(Tag::RATIC, Reconnect::Yes);
}
void NetworkingManager::boost_on() {
    request(Tag::BOOST_ON, Reconnect::Yes);
}
void NetworkingManager::boost_off() {
    request(Tag::BOOST_OFF, Reconnect::Yes);
}
void NetworkingManager::videos_on() {
    request(Tag::VIDEO_ON, Reconnect::Yes);
}
void NetworkingManager::videos_off() {
    request(Tag::VIDEO_OFF, Reconnect::Yes);
}
// The one request here that, after a reconnect, logs in through GetInitialData instead of
// back_to_logging_in.
void NetworkingManager::fetch_enj_balance() {
    request(Tag::ENJ_UPDATE, Reconnect::ThenInitialData);
}

void NetworkingManager::buyBoost(std::int32_t amount) {
    MessageWriter body;
    body.write_int(amount);
    request(Tag::BUY_BOOST, Reconnect::Yes, body);
}

// Neither reconnects nor waits, so a ping without a connection has no effect. The reply, when it
// comes, sets Data::ping_time.
void NetworkingManager::ping_server() {
    request(Tag::PING_SERVER, Reconnect::No);
}

void NetworkingManager::axe(std::int32_t axe) {
    MessageWriter body;
    body.write_int(axe);
    request(Tag::AXE, Reconnect::Yes, body);
}

// --- incoming messages ---------------------------------------------------------------------

void NetworkingManager::logOut() {
    platform::debug_log("logOut");
    GameLog::LogMessage("logOut");
    if (Library* lib = library()) {
        // Only raises the flag: the connection is left as it is, and acting on the logout is up to
        // whoever polls the Library.
        lib->INACTIVITY_DISCONNECT = true;
    }
}

NetworkingManager::Action NetworkingManager::action_for(std::uint16_t tag) {
    namespace sm = server_messages;
    // The actions capture nothing and get the manager as an argument, which lets the table be
    // constexpr. They use library_ directly, so they may run only after OnMessageReceived has
    // checked it.
    struct Entry {
        Tag tag;
        Action action;
    };
    // Tags not listed are dropped. Bodies of the flag-only tags are not read.
    static constexpr Entry kDispatch[] = {
        {Tag::VERSION_MISSMATCH,
         [](NetworkingManager& m, MessageReader&) { m.library_->versionMissmatch = true; }},
        {Tag::PLAYER_DATA,
         [](NetworkingManager& m, MessageReader& r) {
             sm::read_player_data(r, Data::player, *m.library_);
         }},
        {Tag::CLICK, [](NetworkingManager& m,
                        MessageReader& r) { sm::read_click(r, Data::player, *m.library_); }},
        {Tag::UPDATE, [](NetworkingManager& m,
                         MessageReader& r) { sm::read_update(r, Data::player, *m.library_); }},
        {Tag::BUY, [](NetworkingManager& m,
                      MessageReader& r) { sm::read_buy(r, Data::player, *m.library_); }},
        {Tag::VIDEO,
         [](NetworkingManager& m, MessageReader&) { m.library_->video_finished = true; }},
        {Tag::RANKINGS,
         [](NetworkingManager& m, MessageReader& r) { sm::read_rankings(r, *m.library_); }},
        {Tag::DELETE_ACCOUNT,
         [](NetworkingManager& m, MessageReader&) { m.library_->account_delete = true; }},
        {Tag::INACTIVITY_DISCONNECT, [](NetworkingManager& m, MessageReader&) { m.logOut(); }},
        {Tag::PREVIOUS_RANKINGS,
         [](NetworkingManager& m, MessageReader& r) {
             sm::read_previous_rankings(r, *m.library_);
         }},
        {Tag::DEVICE_ID,
         [](NetworkingManager& m, MessageReader&) { m.library_->device_error = true; }},
        {Tag::ENJ_UPDATE,
         [](NetworkingManager& m, MessageReader& r) {
             sm::read_enj_update(r, Data::player, *m.library_);
         }},
        {Tag::NFT_WINNER,
         [](NetworkingManager& m, MessageReader& r) { sm::read_nft_winner(r, *m.library_); }},
        {Tag::PING_SERVER,
         [](NetworkingManager& m, MessageReader&) { Data::ping_time = m.engine().utc_now(); }},
        {Tag::AXE, [](NetworkingManager& m,
                      MessageReader& r) { sm::read_axe(r, Data::player, *m.library_); }},
    };
    // Compares wire values one by one, so a number that matches no known tag is harmless to look
    // up and gives null.
    for (const Entry& entry : kDispatch) {
        if (Tags::to_wire(entry.tag) == tag) {
            return entry.action;
        }
    }
    return nullptr;
}

void NetworkingManager::OnMessageReceived(std::uint16_t tag, std::span<const std::uint8_t> body) {
    // Counts every message that reaches the main thread, including those dropped below.
    ++messages_handled_;
    if (tag != Tags::to_wire(Tag::PING_SERVER)) {
        GameLog::LogMessage("Message received" + Tags::name(tag));
    }
    // The tag is looked up before the Library, so an unlisted tag is dropped without logging an
    // error.
    Action action = action_for(tag);
    if (action == nullptr) {
        return;
    }
    // This call also refreshes library_ when it was null, which the actions rely on.
    if (library() == nullptr) {
        GameLog::LogError("ERROR no Library for " + Tags::name(tag));
        return;
    }
    // The reader works on bytes owned by the queued closure, which last until this call returns;
    // an action must copy what it wants to keep.
    MessageReader reader(body);
    action(*this, reader);
}

}  // namespace game
