// Three delvora-devserver processes behind HAProxy and the load tool's bots tapping once a second
// through it; one process is killed outright mid-run. Every bot it held reconnects through the
// proxy to the others by the game client's rules (at its next update request, within the
// handshake wait), plays on, and the database holds at least every tap batch each bot saw
// acknowledged. DELVORA_CLUSTER_BOTS sets the number of bots (see bots_wanted).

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
// The players arrive over time, as many a second, not all at once.
constexpr int kArrivalsPerSecond = 100;
// How long the bots tap before the kill, so that every process has credited taps.
constexpr auto kTapsBeforeTheKill = 5s;
// The bots' run after their arrival: the taps before the kill, the minute until their update
// request reconnects them, the handshake wait, and taps after.
constexpr int kSecondsAfterArrival = 90;

// DELVORA_CLUSTER_BOTS, else the size the suite sets (DELVORA_CLUSTER_BOTS_DEFAULT), else 3,000.
int bots_wanted() {
    for (const char* name : {"DELVORA_CLUSTER_BOTS", "DELVORA_CLUSTER_BOTS_DEFAULT"}) {
        if (const char* text = std::getenv(name); text != nullptr && std::atoi(text) > 0) {
            return std::atoi(text);
        }
    }
    return kDefaultBots;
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

// The bots that fail each check, reported by check: how many, and the first few.
class Faults {
  public:
    void check(bool ok, const std::string& fault, const std::string& bot) {
        if (!ok) {
            bots_[fault].push_back(bot);
        }
    }
    void expect_none() const {
        for (const auto& [fault, bots] : bots_) {
            std::string first;
            for (std::size_t i = 0; i < bots.size() && i < 5; ++i) {
                first += " " + bots[i];
            }
            ADD_FAILURE() << bots.size() << " bots " << fault << ":" << first
                          << (bots.size() > 5 ? " ..." : "");
        }
    }

  private:
    std::map<std::string, std::vector<std::string>> bots_;
};

TEST_F(ProxiedCluster, BotsOfAKilledProcessReconnectByTheClientsRulesAndLoseNoAcknowledgedTap) {
    const int count = bots_wanted();
    const int run_seconds = count / kArrivalsPerSecond + kSecondsAfterArrival;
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
                                  std::to_string(run_seconds),
                                  "--arrivals",
                                  std::to_string(kArrivalsPerSecond),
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
    // Each bot's first login must come through as its reconnect will have to: the handshake
    // within the client's wait. Followed through to the end either way, for the figures.
    EXPECT_EQ(ramped->rfind("ramped in_play=" + std::to_string(count) + " ", 0), 0u)
        << *ramped << logs();

    std::this_thread::sleep_for(kTapsBeforeTheKill);
    servers_[0]->stop(SIGKILL);

    const auto status = bots.wait(std::chrono::seconds(run_seconds + 60));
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
    Faults faults;
    int reconnected = 0;
    for (const auto& bot : *outcomes) {
        const std::string email = "bot" + std::to_string(bot.index) + "@bots.invalid";
        faults.check(bot.in_play == 1, "not in play at the end", email);
        faults.check(bot.credited > 0, "never credited a tap batch", email);
        if (bot.reconnects > 0) {
            ++reconnected;
            faults.check(bot.credited_since_rejoin > 0, "credited nothing after it rejoined",
                         email);
            faults.check(bot.longest_outage_ms <= longest_allowed.count(),
                         "out longer than the client's rules allow", email);
        }
        // A bot that never logged in has no record, and nothing acknowledged.
        const auto found = stored.find(email);
        const double gems = found != stored.end() ? found->second : 0.0;
        faults.check(gems >= bot.acknowledged_gems, "lost an acknowledged tap batch", email);
    }
    faults.expect_none();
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
