// Several delvora-devserver processes on one PostgreSQL database behind HAProxy (TCP mode,
// send-proxy-v2 on both ports), as scripts/cluster runs them: a client through the proxy is seen
// with its own address, and when one process is killed outright its players reconnect through
// the proxy to the others without losing an acknowledged credit. Skipped, saying why, when
// haproxy or PostgreSQL's server programs are missing (DELVORA_REQUIRE_HAPROXY=1 fails instead).

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProxiedCluster.h"
#include "TestClient.h"
#include "devserver/realtime/Protocol.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::realtime {
namespace {

using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;
using testing::ProxiedCluster;
using testing::TestClient;
using namespace std::chrono_literals;

// The snapshot's gems (after the name and the ENJ balance), or -1 when the login is refused.
double log_in(TestClient& client, const std::string& email, std::chrono::milliseconds wait = 5s) {
    MessageWriter w;
    w.write_string(email).write_string("1.0.0").write_string("device of " + email);
    client.send(wire(Tag::SET_NAME), w.take());
    const auto reply = client.receive(wait);
    if (!reply || reply->tag != wire(Tag::PLAYER_DATA)) {
        return -1;
    }
    MessageReader r(reply->body);
    std::string name;
    double enj = 0;
    double gems = -1;
    EXPECT_TRUE(r.read_string(name) && r.read_double(enj) && r.read_double(gems));
    return gems;
}

// The gems a CLICK reply reports: acknowledged once it arrives. nullopt without a reply.
std::optional<double> tap(TestClient& client) {
    client.send(wire(Tag::CLICK));
    const auto reply = client.receive(5s);
    if (!reply || reply->tag != wire(Tag::CLICK)) {
        return std::nullopt;
    }
    MessageReader r(reply->body);
    double gems = -1;
    EXPECT_TRUE(r.read_double(gems));
    return gems;
}

TEST_F(ProxiedCluster, AClientThroughTheProxyIsSeenWithItsOwnAddress) {
    start_cluster(2);
    // Sessions are bound to the address they were opened from: only the client's own address
    // logs in, though every connection reaches the servers from the proxy's.
    ASSERT_EQ(admin({"create-account", "ada@example.com", "Ada", "pw"}), 0);
    ASSERT_EQ(admin({"make-session", "ada@example.com", "127.0.0.2"}), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {  // both servers, round robin
        TestClient from_proxy_address(static_cast<std::uint16_t>(port_), "127.0.0.1");
        // A refused login is not answered.
        EXPECT_LT(log_in(from_proxy_address, "ada@example.com", 1s), 0);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestClient from_client(static_cast<std::uint16_t>(port_), "127.0.0.2");
        EXPECT_GE(log_in(from_client, "ada@example.com"), 0) << attempt;
    }
}

TEST_F(ProxiedCluster, PlayersOfAKilledProcessReconnectThroughTheProxyWithEveryCredit) {
    constexpr int kPlayers = 150;
    start_cluster(3);
    struct Player {
        std::string email;
        std::unique_ptr<TestClient> client;
        double acknowledged = 0;
    };
    std::vector<Player> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        auto& p = players[static_cast<std::size_t>(i)];
        p.email = "p" + std::to_string(i) + "@example.com";
        ASSERT_EQ(admin({"create-account", p.email, "P" + std::to_string(i), "pw"}), 0);
        ASSERT_EQ(admin({"make-session", p.email}), 0);
        p.client = std::make_unique<TestClient>(static_cast<std::uint16_t>(port_));
        ASSERT_GE(log_in(*p.client, p.email), 0) << p.email;
    }
    // Two rounds of taps a little over a second apart, so each round is credited.
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            std::this_thread::sleep_for(1100ms);
        }
        for (auto& p : players) {
            const auto gems = tap(*p.client);
            ASSERT_TRUE(gems) << p.email;
            p.acknowledged = *gems;
        }
    }
    servers_[0]->stop(SIGKILL);

    int reconnected = 0;
    for (auto& p : players) {
        if (tap(*p.client)) {
            continue;  // on a process still running
        }
        // The client's reconnect: a new connection through the proxy, which sends it to a
        // process still running, and the same login.
        double gems = -1;
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (gems < 0 && std::chrono::steady_clock::now() < until) {
            p.client = std::make_unique<TestClient>(static_cast<std::uint16_t>(port_));
            gems = log_in(*p.client, p.email);
            if (gems < 0) {
                std::this_thread::sleep_for(200ms);
            }
        }
        ASSERT_GE(gems, 0) << p.email << " could not log in again" << logs();
        EXPECT_GE(gems, p.acknowledged) << p.email << " lost an acknowledged credit";
        ++reconnected;
    }
    // Round robin put a third of the players on the killed process.
    EXPECT_GE(reconnected, kPlayers / 4);
    for (auto& p : players) {
        ASSERT_TRUE(tap(*p.client)) << p.email << " is not served after the kill";
    }
    // The database holds every acknowledged credit too.
    std::scoped_lock lock(db_->mutex());
    for (const auto& p : players) {
        auto stored = db_->prepare(
            "SELECT gems FROM players JOIN accounts ON accounts.id = players.account_id "
            "WHERE accounts.email = ?");
        stored.bind(1, p.email);
        ASSERT_TRUE(stored.step()) << p.email;
        EXPECT_GE(stored.column_double(0), p.acknowledged) << p.email;
    }
}

}  // namespace
}  // namespace devserver::realtime
