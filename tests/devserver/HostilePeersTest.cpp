// The realtime server against peers that try to use up what it has: silent and dripping
// connections, oversized frames before a login, many connections from one address, and a player
// who floods requests. Each runs on loopback with the server's manual clock, so deadlines and
// request rates move only when the test moves them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/ServerConfig.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/CostBudget.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/realtime/Server.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/ServerSettings.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/time/Clock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace devserver::realtime {
namespace {

using testing::TestClient;

constexpr std::chrono::milliseconds kQuiet{300};  // how long "no answer" is waited for
const auto kStart = from_unix_ticks(1'772'618'400LL * 10'000'000);

class HostilePeersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>(kStart);
        config_.clock = clock_;
        config_.database = testing::test_database(dir_.path(), "server.db");
        db_ = storage::Database::open(config_.database, storage::core_migrations());
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        server_.reset();
        db_.reset();
    }
    // The settings a test wants are in place before the server reads them.
    void start() {
        server_ = std::make_unique<Server>(*db_, config_);
        server_->set_sweep_interval(std::chrono::milliseconds(20));
        ASSERT_TRUE(server_->start("127.0.0.1", 0));
    }
    void set(std::string_view key, std::string_view value) {
        storage::ServerSettings(*db_).set(key, value);
    }
    int admin(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        admin::AdminContext context{*db_, *clock_, out, err};
        return admin::run_admin_command(context, admin::core_admin_commands(), args);
    }
    std::unique_ptr<TestClient> login(const std::string& email) {
        EXPECT_EQ(admin({"create-account", email, email.substr(0, email.find('@')), "pw"}), 0);
        EXPECT_EQ(admin({"make-session", email}), 0);
        auto client = std::make_unique<TestClient>(server_->port());
        platform::realtime::MessageWriter w;
        w.write_string(email).write_string("1.0.0").write_string("device of " + email);
        client->send(wire(Tag::SET_NAME), w.take());
        const auto reply = client->receive();
        EXPECT_TRUE(reply && reply->tag == wire(Tag::PLAYER_DATA)) << email;
        return client;
    }
    static bool answers_ping(TestClient& client) {
        client.send(wire(Tag::PING_SERVER));
        const auto reply = client.receive();
        return reply && reply->tag == wire(Tag::PING_SERVER);
    }
    // Counts the replies of one tag that arrive until the connection is quiet for kQuiet.
    static int count_replies(TestClient& client, Tag tag) {
        int count = 0;
        while (const auto frame = client.receive(kQuiet)) {
            count += frame->tag == wire(tag) ? 1 : 0;
        }
        return count;
    }

    platform::testing::TempDir dir_;
    std::shared_ptr<platform::ManualClock> clock_;
    ServerConfig config_;
    std::unique_ptr<storage::Database> db_;
    std::unique_ptr<Server> server_;
};

TEST(LogThrottle, OneLineASecondWithTheCountOfTheRest) {
    using namespace std::chrono_literals;
    LogThrottle throttle(1s);
    const std::chrono::steady_clock::time_point t0{};
    struct Step {
        std::chrono::milliseconds at;
        std::optional<std::size_t> expected;
    };
    const Step steps[] = {
        {0ms, 0},
        {1ms, std::nullopt},
        {999ms, std::nullopt},
        {1000ms, 2},
        {1500ms, std::nullopt},
        {5000ms, 1},
        {5001ms, std::nullopt},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(throttle.allow(t0 + step.at), step.expected) << step.at.count();
    }
}

TEST(RateLimitedLog, AFewLinesAMinuteOfEachKindThenTheCountOfTheRest) {
    using namespace std::chrono_literals;
    RateLimitedLog log("kind", 2, 60s);
    const std::chrono::steady_clock::time_point t0{};
    struct Step {
        std::chrono::milliseconds at;
        bool write;
        std::size_t left_out_before;
    };
    const Step steps[] = {
        {0ms, true, 0},         // the first of a window
        {1ms, true, 0},         // the last the window allows
        {2ms, false, 0},        // counted only
        {59'999ms, false, 0},   // still the same window
        {60'000ms, true, 2},    // a new window starts with the count of the last one
        {60'001ms, true, 0},    //
        {200'000ms, true, 0},   // a quiet window has nothing to report
        {200'001ms, true, 0},   //
        {200'002ms, false, 0},  //
        {260'002ms, true, 1},   // exactly a window later
    };
    for (const auto& step : steps) {
        const auto verdict = log.allow(t0 + step.at);
        EXPECT_EQ(verdict.write, step.write) << step.at.count();
        EXPECT_EQ(verdict.left_out_before, step.left_out_before) << step.at.count();
    }
}

TEST(RateLimitedLog, TheCountOfAnEndedMinuteIsWrittenWithoutAnotherLine) {
    using namespace std::chrono_literals;
    RateLimitedLog log("kind", 2, 60s);
    const std::chrono::steady_clock::time_point t0{};
    for (int i = 0; i < 5; ++i) {
        (void)log.allow(t0 + std::chrono::milliseconds(i));
    }
    struct Step {
        std::chrono::milliseconds at;
        std::size_t taken;
    };
    const Step steps[] = {
        {59'999ms, 0},  // the window still runs
        {60'000ms, 3},  // ended: its three left-out lines
        {60'001ms, 0},  // taken once
        {90'000ms, 0},  //
    };
    for (const auto& step : steps) {
        EXPECT_EQ(log.take_ended(t0 + step.at), step.taken) << step.at.count();
    }
    // The next line opens a window of its own, with no count before it.
    const auto next = log.allow(t0 + 95s);
    EXPECT_TRUE(next.write);
    EXPECT_EQ(next.left_out_before, 0U);
    EXPECT_EQ(log.take_ended(t0 + 200s), 0U) << "nothing left out since";

    const platform::testing::LogCapture capture;
    RateLimitedLog written("a kind", 1, 60s);
    written.warn("line {}", 1);
    written.warn("line {}", 2);
    written.warn("line {}", 3);
    written.flush(std::chrono::steady_clock::now() + 61s);
    EXPECT_EQ(capture.count("line "), 1);
    EXPECT_EQ(capture.count("a kind: 2 more like this in the last minute"), 1);
}

TEST(RealtimeConnectionCap, ThreeQuartersOfTheDescriptorsAtMost) {
    struct Case {
        std::size_t configured;
        std::optional<std::size_t> descriptors;
        std::size_t cap;
    };
    const Case cases[] = {
        {16384, std::nullopt, 16384},                // no descriptor limit: the configured cap
        {16384, 1024, 768},                          // three quarters of the descriptors
        {16384, 1023, 767},                          // rounded down
        {16384, 3, 2},                               //
        {16384, 0, 0},                               //
        {500, 1024, 500},                            // a configured cap below the share holds
        {768, 1024, 768},                            // exactly at the share
        {0, 1024, 0},                                //
        {SIZE_MAX, SIZE_MAX, SIZE_MAX / 4 * 3 + 2},  // no overflow near the top
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realtime_connection_cap(c.configured, c.descriptors), c.cap)
            << c.configured << " " << c.descriptors.value_or(0);
    }
}

TEST_F(HostilePeersTest, RefusedLoginsAndNewConnectionsWriteAFewLinesAMinute) {
    start();
    const platform::testing::LogCapture capture;
    constexpr auto kLines = static_cast<int>(RateLimitedLog::kDefaultLinesPerWindow);
    std::vector<std::unique_ptr<TestClient>> churn;
    for (int i = 0; i < 3 * kLines; ++i) {
        churn.push_back(std::make_unique<TestClient>(server_->port()));  // waits for the handshake
    }
    TestClient refused(server_->port());
    for (int i = 0; i < 2 * kLines; ++i) {  // within the connection's burst of requests
        // No such account: every one of these logins is refused.
        platform::realtime::MessageWriter w;
        w.write_string("nobody@example.org").write_string("1.0.0").write_string("device");
        refused.send(wire(Tag::SET_NAME), w.take());
    }
    // A good login on the same connection is answered after every refusal before it was handled.
    ASSERT_EQ(admin({"create-account", "late@example.org", "late", "pw"}), 0);
    ASSERT_EQ(admin({"make-session", "late@example.org"}), 0);
    platform::realtime::MessageWriter w;
    w.write_string("late@example.org").write_string("1.0.0").write_string("device of late");
    refused.send(wire(Tag::SET_NAME), w.take());
    const auto reply = refused.receive();
    ASSERT_TRUE(reply && reply->tag == wire(Tag::PLAYER_DATA));

    EXPECT_EQ(capture.count("realtime: login from"), kLines);
    // The connections opened (one kind) and the one login (another).
    EXPECT_EQ(capture.count("realtime: client "), kLines + 1);
}

TEST_F(HostilePeersTest, SilentAndDrippingConnectionsAreClosedAtTheLoginDeadline) {
    start();
    auto player = login("player@example.org");
    TestClient silent(server_->port());
    TestClient dripping(server_->port());
    const std::uint8_t header[] = {0x00, 0x00, 0x00, 0x40, 0x00, 0x00};
    for (const std::uint8_t byte : header) {
        dripping.send_raw(std::span(&byte, 1));
        clock_->advance(6);  // one byte every six seconds: past the 30 s before the frame is whole
    }
    EXPECT_TRUE(dripping.closed_by_peer());
    EXPECT_TRUE(silent.closed_by_peer());
    // The logged-in player is no connection waiting for a login.
    EXPECT_TRUE(answers_ping(*player));
}

TEST_F(HostilePeersTest, BeforeALoginAFrameMayHoldAtMost64KiB) {
    start();
    auto player = login("player@example.org");
    TestClient at_limit(server_->port());
    TestClient over_limit(server_->port());
    const auto frame_of = [](std::uint32_t length) {
        std::vector<std::uint8_t> bytes(4 + length, 0);
        bytes[0] = static_cast<std::uint8_t>(length >> 24);
        bytes[1] = static_cast<std::uint8_t>(length >> 16);
        bytes[2] = static_cast<std::uint8_t>(length >> 8);
        bytes[3] = static_cast<std::uint8_t>(length);
        bytes[6] = 200;  // an unknown tag
        return bytes;
    };
    const auto oversized = frame_of(Session::kMaxFrameBeforeLogin + 1);
    over_limit.send_raw(std::span(oversized).first(4));  // the length alone is enough
    EXPECT_TRUE(over_limit.closed_by_peer());
    at_limit.send_raw(frame_of(Session::kMaxFrameBeforeLogin));
    EXPECT_FALSE(at_limit.closed_by_peer(kQuiet));
    // After the login the server's own frame limit holds instead.
    player->send_raw(frame_of(Session::kMaxFrameBeforeLogin * 4));
    EXPECT_TRUE(answers_ping(*player));
}

TEST_F(HostilePeersTest, ConnectionsAreCappedPerAddressAndInAll) {
    set(storage::setting::kMaxConnectionsPerAddress, "3");
    set(storage::setting::kMaxConnections, "5");
    start();
    std::vector<std::unique_ptr<TestClient>> held;
    for (int k = 0; k < 3; ++k) {
        held.push_back(std::make_unique<TestClient>(server_->port()));
        EXPECT_TRUE(held.back()->client_id().has_value()) << k;
    }
    TestClient fourth(server_->port());
    EXPECT_FALSE(fourth.client_id().has_value());
    EXPECT_TRUE(fourth.closed_by_peer());
    // Another address has room of its own, up to the total.
    for (int k = 0; k < 2; ++k) {
        held.push_back(std::make_unique<TestClient>(server_->port(), "127.0.0.2"));
        EXPECT_TRUE(held.back()->client_id().has_value()) << k;
    }
    TestClient over_total(server_->port(), "127.0.0.3");
    EXPECT_FALSE(over_total.client_id().has_value());
    EXPECT_EQ(server_->refused_count(), 2u);
    // A closed connection gives its place back.
    held.front().reset();
    const auto admitted_again = [&] {
        // The server learns of the close on its own time: a few attempts may still be refused.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (TestClient again(server_->port()); again.client_id().has_value()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(admitted_again());
}

TEST_F(HostilePeersTest, AFloodingPlayerIsAnsweredLaterAndOthersAtOnce) {
    set(storage::setting::kRequestsPerSecond, "20");
    set(storage::setting::kRequestBurst, "60");
    start();
    auto flooder = login("flood@example.org");
    auto player = login("player@example.org");
    for (int k = 0; k < 2'000; ++k) {
        flooder->send(wire(Tag::FETCH_UPDATE));
    }
    // The burst is answered; the rest waits (the clock stands still, so no token comes).
    EXPECT_EQ(count_replies(*flooder, Tag::UPDATE), 59);  // the login took the first token
    EXPECT_TRUE(answers_ping(*player));
    // A second brings twenty more, and the connection is still open.
    clock_->advance(1);
    EXPECT_EQ(count_replies(*flooder, Tag::UPDATE), 20);
    EXPECT_TRUE(answers_ping(*player));
}

TEST_F(HostilePeersTest, TwoThousandIdleConnectionsLeaveAPlayerServed) {
    set(storage::setting::kMaxConnectionsPerAddress, "2100");
    start();
    auto player = login("player@example.org");
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int k = 0; k < 2'000; ++k) {
        idle.push_back(std::make_unique<TestClient>(server_->port(), "127.0.0.9"));
        ASSERT_TRUE(idle.back()->client_id().has_value()) << k;
    }
    EXPECT_TRUE(answers_ping(*player));
    EXPECT_EQ(server_->connection_count(), 2'001u);
    // Their deadline passes; the player stays.
    clock_->advance(31);
    EXPECT_TRUE(idle.front()->closed_by_peer());
    EXPECT_TRUE(idle.back()->closed_by_peer());
    EXPECT_TRUE(answers_ping(*player));
}

TEST_F(HostilePeersTest, ABoardLargerThanTheWriteQueueCapStillGoesOutWhole) {
    start();
    auto player = login("player@example.org");
    {
        // Sixty thousand ranked players: a RANKINGS frame well over the queue's 4 MiB.
        std::scoped_lock lock(db_->mutex());
        db_->exec(
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 60000)"
            " INSERT INTO accounts(email, display_name, password_hash, created_at)"
            " SELECT 'p' || k || '@example.org', 'a long display name ' || k, 'x', 0 FROM n;"
            // Written for both back ends (WHERE true keeps SQLite's parser off the ON).
            "INSERT INTO players(account_id) SELECT id FROM accounts WHERE true"
            " ON CONFLICT DO NOTHING;");
    }
    player->send(wire(Tag::RANKINGS));
    const auto board = player->receive(std::chrono::seconds(20));
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(board->tag, wire(Tag::RANKINGS));
    EXPECT_GT(board->body.size(), Session::kMaxQueuedBytes);
    // The board cost its bytes' worth of the connection's budget (60 tokens at first, 20 a
    // second): the next request waits, while the manual clock stands still, until the budget
    // holds a token again, though a count of requests alone would admit it.
    player->send(wire(Tag::PING_SERVER));
    EXPECT_FALSE(player->receive(kQuiet).has_value());
    const double cost = request_cost(platform::realtime::kLengthPrefixSize + 3 + board->body.size(),
                                     Session::kReplyBytesPerToken);
    const double left = 60.0 - 1.0 - cost;  // after the login and the board
    clock_->advance((1.0 - left) / 20.0 + 0.01);
    const auto pong = player->receive();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->tag, wire(Tag::PING_SERVER));
}

}  // namespace
}  // namespace devserver::realtime

namespace devserver::realtime {
namespace {

// A version 2 PROXY header as HAProxy's send-proxy-v2 writes it: the client a.b.c.d:40000 to
// 127.0.0.1:7780; `local` writes the proxy's own (LOCAL) header instead.
std::string proxy_v2(std::array<std::uint8_t, 4> client, bool local = false) {
    std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += static_cast<char>(local ? 0x20 : 0x21);
    header += static_cast<char>(local ? 0x00 : 0x11);
    header += std::string(1, '\0') + static_cast<char>(local ? 0 : 12);
    if (!local) {
        header.append(client.begin(), client.end());
        header += std::string("\x7F\0\0\x01\x9C\x40\x1E\x64", 8);
    }
    return header;
}

class ProxiedPeersTest : public HostilePeersTest {
  protected:
    void SetUp() override {
        HostilePeersTest::SetUp();
        config_.trusted_proxies = {"127.0.0.1"};
        config_.proxy_header_deadline = std::chrono::milliseconds(200);
    }
    // A refused login is not answered: it is waited for kQuiet only.
    bool logs_in(const std::string& email, std::string_view header,
                 std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
        TestClient client(server_->port(), "127.0.0.1", header);
        platform::realtime::MessageWriter w;
        w.write_string(email).write_string("1.0.0").write_string("device of " + email);
        client.send(wire(Tag::SET_NAME), w.take());
        const auto reply = client.receive(wait);
        return reply && reply->tag == wire(Tag::PLAYER_DATA);
    }
};

TEST_F(ProxiedPeersTest, TheCapsCountTheClientATrustedProxyNames) {
    set(storage::setting::kMaxConnectionsPerAddress, "1");
    start();
    TestClient first(server_->port(), "127.0.0.1", proxy_v2({203, 0, 113, 7}));
    EXPECT_TRUE(first.client_id().has_value());
    TestClient same_client(server_->port(), "127.0.0.1", proxy_v2({203, 0, 113, 7}));
    EXPECT_FALSE(same_client.client_id().has_value());
    EXPECT_TRUE(same_client.closed_by_peer());
    TestClient other_client(server_->port(), "127.0.0.1", proxy_v2({203, 0, 113, 8}));
    EXPECT_TRUE(other_client.client_id().has_value());
    // The proxy's own connections (LOCAL: a health check) count as the proxy's address.
    TestClient check(server_->port(), "127.0.0.1", proxy_v2({}, true));
    EXPECT_TRUE(check.client_id().has_value());
    TestClient second_check(server_->port(), "127.0.0.1", proxy_v2({}, true));
    EXPECT_FALSE(second_check.client_id().has_value());
    // Any other address's header is just bytes of the game's protocol: it names nobody, and the
    // connection counts as its own address.
    TestClient not_a_proxy(server_->port(), "127.0.0.2", proxy_v2({203, 0, 113, 8}));
    EXPECT_TRUE(not_a_proxy.client_id().has_value());
    EXPECT_EQ(server_->refused_count(), 2u);
}

TEST_F(ProxiedPeersTest, AProxysConnectionWithoutAValidHeaderIsClosed) {
    start();
    const struct {
        const char* name;
        std::string preface;
    } cases[] = {
        {"nothing within the deadline", ""},
        {"half a header", proxy_v2({203, 0, 113, 7}).substr(0, 20)},
        {"the game's own bytes", std::string("\0\0\0\x02\0\x07", 6)},
        {"a wrong signature", "\r\n\r\n\0\r\nQUIX\n" + proxy_v2({203, 0, 113, 7}).substr(12)},
        {"a v1 line without its end", "PROXY TCP4 203.0.113.7 127.0.0.1 40000 7780"},
    };
    for (const auto& c : cases) {
        TestClient client(server_->port(), "127.0.0.1", c.preface);
        EXPECT_FALSE(client.client_id().has_value()) << c.name;
        EXPECT_TRUE(client.closed_by_peer()) << c.name;
    }
    // Both versions are read.
    TestClient v1(server_->port(), "127.0.0.1", "PROXY TCP4 203.0.113.7 127.0.0.1 40000 7780\r\n");
    EXPECT_TRUE(v1.client_id().has_value());
}

TEST_F(ProxiedPeersTest, ALoginIsBoundToTheClientsAddressNotTheProxys) {
    start();
    EXPECT_EQ(admin({"create-account", "ada@example.com", "ada", "pw"}), 0);
    EXPECT_EQ(admin({"make-session", "ada@example.com", "203.0.113.7"}), 0);
    EXPECT_FALSE(logs_in("ada@example.com", proxy_v2({203, 0, 113, 9}), kQuiet));
    EXPECT_FALSE(logs_in("ada@example.com", proxy_v2({}, true), kQuiet));
    EXPECT_TRUE(logs_in("ada@example.com", proxy_v2({203, 0, 113, 7})));
}

}  // namespace
}  // namespace devserver::realtime
