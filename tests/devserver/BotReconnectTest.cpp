// The load tool's bots against a server the test scripts, on short clocks: a lost connection is
// noticed by the next update request, which opens a new one and logs the player back in; a
// reconnect that fails is not tried again before the next update request; a first login lost
// before its snapshot, or a session the server ends, is left alone.

#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "ScriptedServer.h"
#include "TestClient.h"
#include "devserver/bots/BotClient.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Protocol.h"
#include "platform/realtime/MessageReader.h"

namespace devserver::bots {
namespace {

using devserver::realtime::Tag;
using devserver::realtime::wire;
using devserver::testing::ScriptedServer;
using devserver::testing::TestClient;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kIndex = 7;
constexpr auto kTapEvery = 50ms;
constexpr auto kUpdateAfter = 600ms;
constexpr auto kHandshakeWait = 300ms;
constexpr auto kPatience = 3s;  // for what must come

std::chrono::milliseconds until(Clock::time_point at) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()));
}

class BotReconnect : public ::testing::Test {
  protected:
    BotReconnect() {
        settings_.tap_every_ms = static_cast<int>(kTapEvery.count());
        settings_.timings.ping_every = 1h;  // the pings stay out of the script
        settings_.timings.update_after = kUpdateAfter;
        settings_.timings.handshake_wait = kHandshakeWait;
        record_.display_name = "bot7";
        record_.clicks_remaining = 500;
    }

    ~BotReconnect() override { finish(); }

    void start_bot() {
        bot_ = std::make_shared<Bot>(io_, kIndex, settings_, stats_);
        bot_->start({asio::ip::address_v4::loopback(), server_.port()});
        thread_ = std::thread([this] { io_.run(); });
    }

    // The bot stopped and its thread done: its outcome may be read.
    BotOutcome finish() {
        if (thread_.joinable()) {
            bot_->stop();
            guard_.reset();
            io_.stop();
            thread_.join();
        }
        return bot_ ? bot_->outcome() : BotOutcome{};
    }

    // The next game frame, which must have the tag.
    platform::realtime::Frame expect(TestClient& connection, Tag tag) {
        auto frame = connection.receive(kPatience);
        EXPECT_TRUE(frame) << "no " << static_cast<int>(tag);
        if (!frame) {
            return {};
        }
        EXPECT_EQ(frame->tag, wire(tag));
        return *frame;
    }

    // The bot's account, version and device, as both logins carry them.
    static void expect_login_body(const platform::realtime::Frame& frame) {
        platform::realtime::MessageReader r(frame.body);
        std::string email;
        std::string version;
        std::string device;
        ASSERT_TRUE(r.read_string(email) && r.read_string(version) && r.read_string(device));
        EXPECT_EQ(email, "bot7@bots.invalid");
        EXPECT_EQ(version, "1.0.0");
        EXPECT_EQ(device, "bot-device-7");
    }

    void reply(TestClient& connection, const realtime::Outgoing& message) {
        connection.send(wire(message.tag), message.body);
    }

    // The first connection, greeted, its login answered with the snapshot.
    std::unique_ptr<TestClient> log_in() {
        auto connection = server_.accept(kPatience);
        EXPECT_TRUE(connection) << "the bot did not connect";
        if (!connection) {
            return nullptr;
        }
        testing::greet(*connection);
        expect_login_body(expect(*connection, Tag::SET_NAME));
        reply(*connection, realtime::player_data(record_, platform::UtcTime{}, 1.0));
        return connection;
    }

    // Answers the next tap batch, crediting it.
    void credit_tap(TestClient& connection) {
        (void)expect(connection, Tag::CLICK);
        record_.gems += 10;
        record_.clicks_remaining -= 1;
        reply(connection, realtime::click_reply(record_, platform::UtcTime{}));
    }

    // Whether the bot's counter reaches the value soon (the bot counts on its own thread, after
    // what the test sees on the wire).
    template <class Counter, class Value>
    static bool reaches(const Counter& counter, Value value) {
        const auto deadline = Clock::now() + kPatience;
        while (counter.load() < value && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return counter.load() == value;
    }
    bool credited(long long batches) { return reaches(stats_.credited, batches); }

    // A reconnect greeted: RECONNECT_ME, then the update request, answered.
    void rejoin(TestClient& connection) {
        testing::greet(connection);
        expect_login_body(expect(connection, Tag::RECONNECT_ME));
        (void)expect(connection, Tag::FETCH_UPDATE);
        reply(connection, realtime::update_reply(record_, platform::UtcTime{}, 1));
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io_);
    BotSettings settings_;
    Stats stats_;
    ScriptedServer server_;
    realtime::PlayerRecord record_;
    std::shared_ptr<Bot> bot_;
    std::thread thread_;
};

TEST_F(BotReconnect, TheNextUpdateRequestReconnectsAndLogsBackIn) {
    start_bot();
    auto first = log_in();
    ASSERT_TRUE(first);
    credit_tap(*first);
    credit_tap(*first);
    first.reset();  // the server is gone
    const auto lost = Clock::now();

    // The taps that fall due are dropped and reconnect nothing; the update request, a minute
    // (here kUpdateAfter) after the last batch that went out, does.
    EXPECT_EQ(server_.accept(until(lost + kUpdateAfter - 2 * kTapEvery)), nullptr);
    auto second = server_.accept(kPatience);
    ASSERT_TRUE(second) << "the bot did not reconnect";
    EXPECT_GT(stats_.dropped.load(), 0);
    rejoin(*second);
    credit_tap(*second);
    ASSERT_TRUE(credited(3));

    const auto outcome = finish();
    EXPECT_EQ(outcome.reconnects, 1);
    EXPECT_EQ(outcome.reconnect_failures, 0);
    EXPECT_EQ(outcome.in_play, 1);
    EXPECT_EQ(outcome.credited, 3);
    EXPECT_EQ(outcome.credited_since_rejoin, 1);
    EXPECT_EQ(outcome.acknowledged_gems, record_.gems);
    EXPECT_GE(outcome.longest_outage_ms, (kUpdateAfter - 2 * kTapEvery).count());
    EXPECT_EQ(stats_.lost.load(), 1);
    EXPECT_EQ(stats_.logged_in.load(), 1);
}

TEST_F(BotReconnect, AReconnectThatFailsWaitsForTheNextUpdateRequest) {
    start_bot();
    auto first = log_in();
    ASSERT_TRUE(first);
    credit_tap(*first);
    first.reset();

    // Opened, but never greeted: the bot gives up after its wait.
    auto silent = server_.accept(kPatience);
    ASSERT_TRUE(silent);
    const auto attempted = Clock::now();
    EXPECT_TRUE(silent->closed_by_peer(kPatience));
    EXPECT_TRUE(reaches(stats_.reconnect_failures, 1));
    EXPECT_TRUE(reaches(stats_.handshakes_late, 1));
    // Nothing again before the next update request.
    EXPECT_EQ(server_.accept(until(attempted + kUpdateAfter - 2 * kTapEvery)), nullptr);
    auto third = server_.accept(kPatience);
    ASSERT_TRUE(third) << "the bot did not try again";
    rejoin(*third);
    credit_tap(*third);
    ASSERT_TRUE(credited(2));

    const auto outcome = finish();
    EXPECT_EQ(outcome.reconnects, 1);
    EXPECT_EQ(outcome.reconnect_failures, 1);
    EXPECT_EQ(outcome.in_play, 1);
    EXPECT_GE(outcome.longest_outage_ms, (kUpdateAfter + kHandshakeWait).count());
}

// Neither the first login lost before its snapshot nor a session the server ends is followed by
// a reconnect.
struct Left {
    const char* name;
    bool snapshot_first;
    std::optional<Tag> server_says;  // none: the connection is closed
    int failed;
    int logged_out;
};

void PrintTo(const Left& left, std::ostream* out) {
    *out << left.name;
}

class BotLeft : public BotReconnect, public ::testing::WithParamInterface<Left> {};

TEST_P(BotLeft, AndNeverReconnects) {
    const Left& left = GetParam();
    start_bot();
    auto connection = server_.accept(kPatience);
    ASSERT_TRUE(connection);
    testing::greet(*connection);
    (void)expect(*connection, Tag::SET_NAME);
    if (left.snapshot_first) {
        reply(*connection, realtime::player_data(record_, platform::UtcTime{}, 1.0));
    }
    if (left.server_says) {
        reply(*connection, realtime::empty_message(*left.server_says));
        EXPECT_TRUE(connection->closed_by_peer(kPatience));
    } else {
        connection.reset();
    }
    EXPECT_EQ(server_.accept(3 * kUpdateAfter), nullptr);
    EXPECT_EQ(stats_.failed.load(), left.failed);
    EXPECT_EQ(stats_.logged_out.load(), left.logged_out);
    EXPECT_EQ(stats_.logged_in.load(), 0);
    EXPECT_EQ(finish().in_play, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bots, BotLeft,
    ::testing::Values(Left{"FirstLoginLostBeforeItsSnapshot", false, std::nullopt, 1, 0},
                      Left{"SessionEndedForInactivity", true, Tag::INACTIVITY_DISCONNECT, 0, 1},
                      Left{"VersionRefused", false, Tag::VERSION_MISSMATCH, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devserver::bots
