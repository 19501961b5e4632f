// Three delvora-devserver processes behind HAProxy and the load tool's bots tapping once a second
// through it; one process is killed outright mid-run. Every bot it held reconnects through the
// proxy to the others by the game client's rules (at its next update request, within the
// handshake wait), plays on, and the database holds at least every tap batch each bot saw
// acknowledged. DELVORA_CLUSTER_BOTS sets the number of bots (3,000 unless it says otherwise).

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ProxiedCluster.h"
#include "devserver/bots/ClientRules.h"
#include "devserver/bots/Outcomes.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultBots = 3000;
// How long the bots tap before the kill, so that every process has credited taps.
constexpr auto kTapsBeforeTheKill = 5s;
// The bots' run, from their start: the ramp, the taps before the kill, the minute until their
// update request reconnects them, the handshake wait, and taps after.
constexpr int kRunSeconds = 90;

int bots_wanted() {
    const char* text = std::getenv("DELVORA_CLUSTER_BOTS");
    const int count = text != nullptr ? std::atoi(text) : kDefaultBots;
    return count > 0 ? count : kDefaultBots;
}

// The gems the database holds for each bot's account, by e-mail.
std::map<std::string, double> stored_gems(storage::Database& db) {
    std::map<std::string, double> gems;
    std::scoped_lock lock(db.mutex());
    auto rows = db.prepare(
        "SELECT accounts.email, players.gems FROM players"
        " JOIN accounts ON accounts.id = players.account_id"
        " WHERE accounts.email LIKE 'bot%@bots.invalid'");
    while (rows.step()) {
        gems[rows.column_text(0)] = rows.column_double(1);
    }
    return gems;
}

TEST_F(ProxiedCluster, BotsOfAKilledProcessReconnectByTheClientsRulesAndLoseNoAcknowledgedTap) {
    const int count = bots_wanted();
    start_cluster(3, count + 100);
    const auto outcomes_file = dir_.path() / "outcomes.txt";
    const auto output = dir_.path() / "bots.out";
    std::vector<std::string> argv{DELVORA_BOTS_PROGRAM,
                                  "--db",
                                  database_,
                                  "--port",
                                  std::to_string(port_),
                                  "--count",
                                  std::to_string(count),
                                  "--seconds",
                                  std::to_string(kRunSeconds),
                                  "--tap-every",
                                  "1000",
                                  "--outcomes",
                                  outcomes_file.string()};
    for (const int port : server_ports_) {
        argv.insert(argv.end(), {"--count-at", std::to_string(port)});
    }
    Child bots(argv, output);
    const auto ramped = wait_for_line(output, "ramped in_play=", 120s);
    ASSERT_TRUE(ramped) << "the bots did not get in" << logs();
    ASSERT_EQ(ramped->rfind("ramped in_play=" + std::to_string(count) + " ", 0), 0u)
        << *ramped << logs();

    std::this_thread::sleep_for(kTapsBeforeTheKill);
    servers_[0]->stop(SIGKILL);

    const auto status = bots.wait(std::chrono::seconds(kRunSeconds + 60));
    // The load tool ends with 0 when every bot is in play at the end.
    EXPECT_EQ(status, std::optional(0)) << logs();
    const auto links = wait_for_line(output, "links ", 0s);
    const auto killed =
        wait_for_line(output, "  process port=" + std::to_string(server_ports_[0]) + " ", 0s);
    std::cout << "bots=" << count << " " << links.value_or("(no links line)") << "\n"
              << "killed " << killed.value_or("(no count of the killed process)") << "\n";

    const auto outcomes = bots::read_outcomes(outcomes_file);
    ASSERT_TRUE(outcomes) << "no outcomes from the load tool" << logs();
    ASSERT_EQ(outcomes->size(), static_cast<std::size_t>(count));
    const bots::ClientTimings client;
    // Lost at the kill; back at the first update request a minute after the last batch that went
    // out, once its connection is greeted.
    const auto longest_allowed = client.update_after + client.handshake_wait + 2s;
    const auto stored = stored_gems(*db_);
    int reconnected = 0;
    for (const auto& bot : *outcomes) {
        const std::string email = "bot" + std::to_string(bot.index) + "@bots.invalid";
        EXPECT_EQ(bot.in_play, 1) << email << " is not in play at the end";
        EXPECT_GT(bot.credited, 0) << email;
        if (bot.reconnects > 0) {
            ++reconnected;
            EXPECT_GT(bot.credited_since_rejoin, 0) << email << " tapped nothing after it rejoined";
            EXPECT_LE(bot.longest_outage_ms, longest_allowed.count()) << email;
        }
        const auto found = stored.find(email);
        ASSERT_NE(found, stored.end()) << email;
        EXPECT_GE(found->second, bot.acknowledged_gems) << email << " lost an acknowledged tap";
    }
    // Every bot of the killed process came back, and no other lost its connection: as many as
    // the process held once the bots were in (round robin gave it about a third), the proxy's
    // health check there at that moment aside.
    std::smatch held;
    ASSERT_TRUE(killed && std::regex_search(*killed, held, std::regex("connections=([0-9]+)")));
    const int on_killed = std::stoi(held[1]);
    EXPECT_GE(on_killed, count / 4);
    EXPECT_LE(reconnected, on_killed);
    EXPECT_GE(reconnected, on_killed - 1);
}

}  // namespace
}  // namespace devserver::testing
