// Several server processes on one PostgreSQL database: what must hold across them is held by the
// database. Each "process" here is a connection of its own (and, for the realtime login, a
// server of its own on it), as separate processes would have; the database is a throwaway
// server's (skipped, saying why, when its programs are not installed).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/ServerConfig.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/PlayerStates.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/realtime/Server.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "devserver/web/Ledger.h"
#include "devserver/web/MoneyRequests.h"
#include "devserver/web/WebServer.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/time/Clock.h"

namespace devserver::realtime {
namespace {

using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;
using testing::TestClient;

constexpr const char* kEmail = "miner@example.com";
// Wednesday 2026-03-04 10:00 UTC, inside a season.
const auto kStart = from_unix_ticks(1'772'618'400LL * 10'000'000);

class Cluster : public ::testing::Test {
  protected:
    void SetUp() override {
        DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES();
        clock_ = std::make_shared<platform::ManualClock>(kStart);
        config_.clock = clock_;
        config_.database = testing::PostgresServer::shared()->fresh_database();
        auto migrations = storage::core_migrations();
        for (const auto& migration : web::web_migrations()) {
            migrations.push_back(migration);
        }
        for (auto& db : processes_) {
            db = storage::Database::open(config_.database, migrations);
            ASSERT_NE(db, nullptr);
        }
        ASSERT_EQ(admin({"create-account", kEmail, "Miner", "pw"}), 0);
        ASSERT_EQ(admin({"make-session", kEmail}), 0);
        // The clock stands still: no request may wait for the rate limit to refill.
        ASSERT_EQ(admin({"set-setting", "requests_per_second", "100000"}), 0);
        ASSERT_EQ(admin({"set-setting", "request_burst", "100000"}), 0);
        std::scoped_lock lock(first().mutex());
        account_id_ = storage::find_account_by_email(first(), kEmail).value().id;
    }

    storage::Database& first() { return *processes_[0]; }
    storage::Database& second() { return *processes_[1]; }

    int admin(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        admin::AdminContext context{first(), *clock_, out, err};
        return admin::run_admin_command(context, admin::core_admin_commands(), args);
    }

    // Runs body(db, i) on `count` threads at once, alternating between the two processes.
    template <class F>
    void on_both_at_once(int count, F body) {
        std::atomic<int> ready = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < count) {
                    std::this_thread::yield();
                }
                body(i % 2 == 0 ? first() : second(), i);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    std::shared_ptr<platform::ManualClock> clock_;
    ServerConfig config_;
    std::unique_ptr<storage::Database> processes_[2];
    std::int64_t account_id_ = 0;
};

std::unique_ptr<TestClient> log_in(std::uint16_t port) {
    auto client = std::make_unique<TestClient>(port);
    MessageWriter w;
    w.write_string(kEmail).write_string("1.0.0").write_string("phone");
    client->send(wire(Tag::SET_NAME), w.take());
    auto reply = client->receive(std::chrono::seconds(10));
    EXPECT_TRUE(reply && reply->tag == wire(Tag::PLAYER_DATA));
    return client;
}

// Whether the connection still speaks for the account: a logged-in one is answered (a reply that
// carries only credited production may wait up to a second for its write).
bool answers_update(TestClient& client, std::chrono::milliseconds wait) {
    client.send(wire(Tag::FETCH_UPDATE));
    auto reply = client.receive(wait);
    return reply && reply->tag == wire(Tag::UPDATE);
}

TEST_F(Cluster, ALoginOnOneProcessEndsTheAccountsConnectionOnAnother) {
    std::unique_ptr<Server> servers[2];
    for (int i = 0; i < 2; ++i) {
        servers[i] = std::make_unique<Server>(*processes_[i], config_);
        ASSERT_TRUE(servers[i]->start("127.0.0.1", 0));
    }
    auto on_first = log_in(servers[0]->port());
    ASSERT_TRUE(answers_update(*on_first, std::chrono::seconds(10)));

    auto on_second = log_in(servers[1]->port());
    // The first process hears of the login within its committer's turn (a few milliseconds).
    bool still_answered = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (still_answered && std::chrono::steady_clock::now() < until) {
        still_answered = answers_update(*on_first, std::chrono::seconds(3));
    }
    EXPECT_FALSE(still_answered) << "the older connection still speaks for the account";
    EXPECT_TRUE(answers_update(*on_second, std::chrono::seconds(10)));

    // And back: the first process takes the account again from the second.
    auto again = log_in(servers[0]->port());
    still_answered = true;
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (still_answered && std::chrono::steady_clock::now() < later) {
        still_answered = answers_update(*on_second, std::chrono::seconds(3));
    }
    EXPECT_FALSE(still_answered);
    EXPECT_TRUE(answers_update(*again, std::chrono::seconds(10)));
}

// The gems a CLICK reply reports (-1 without a reply).
double tap(TestClient& client) {
    client.send(wire(Tag::CLICK));
    auto reply = client.receive(std::chrono::seconds(10));
    double gems = -1;
    if (reply && reply->tag == wire(Tag::CLICK)) {
        MessageReader r(reply->body);
        EXPECT_TRUE(r.read_double(gems));
    }
    return gems;
}

TEST_F(Cluster, APlayerMovingBetweenProcessesKeepsEveryAcknowledgedCredit) {
    std::unique_ptr<Server> servers[2];
    for (int i = 0; i < 2; ++i) {
        servers[i] = std::make_unique<Server>(*processes_[i], config_);
        ASSERT_TRUE(servers[i]->start("127.0.0.1", 0));
    }
    double acknowledged = 0;
    // Back and forth: each process in turn takes the player, taps (every batch past the spacing,
    // so credited), and hands over at once to the other.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto client = std::make_unique<TestClient>(servers[round % 2]->port());
        MessageWriter w;
        w.write_string(kEmail).write_string("1.0.0").write_string("phone");
        client->send(wire(Tag::SET_NAME), w.take());
        auto snapshot = client->receive(std::chrono::seconds(10));
        ASSERT_TRUE(snapshot && snapshot->tag == wire(Tag::PLAYER_DATA));
        {
            // The snapshot's gems come after the name and the ENJ balance.
            MessageReader r(snapshot->body);
            std::string name;
            double enj = 0;
            double gems = -1;
            ASSERT_TRUE(r.read_string(name) && r.read_double(enj) && r.read_double(gems));
            EXPECT_EQ(gems, acknowledged) << "the login shows what the other process credited";
        }
        for (int k = 0; k < 5; ++k) {
            clock_->advance(1.0);
            const double gems = tap(*client);
            ASSERT_GT(gems, acknowledged) << "a credited tap batch";
            acknowledged = gems;
        }
        // What the database holds once the player is gone from this process, read through the
        // other one: every acknowledged credit.
        std::scoped_lock lock(processes_[(round + 1) % 2]->mutex());
        auto stored =
            processes_[(round + 1) % 2]->prepare("SELECT gems FROM players WHERE account_id = ?");
        stored.bind(1, account_id_);
        ASSERT_TRUE(stored.step());
        EXPECT_GE(stored.column_double(0), acknowledged);
    }
}

TEST_F(Cluster, MoneyMovesOncePerKeyUnderConcurrentWithdrawalsThroughBothProcesses) {
    constexpr double kBalance = 100;
    {
        std::scoped_lock lock(first().mutex());
        auto fund = first().prepare("UPDATE players SET enj_balance = ? WHERE account_id = ?");
        fund.bind(1, kBalance).bind(2, account_id_);
        fund.execute();
    }
    // Threads 0..7 repeat one request (one key, 10 ENJ); threads 8..15 each send a request of
    // their own (20 ENJ), more than the balance holds in all.
    constexpr int kThreads = 16;
    std::vector<std::string> replies(kThreads);
    on_both_at_once(kThreads, [&](storage::Database& db, int i) {
        const bool repeated = i < 8;
        web::IdempotencyKey key{
            web::KeyStatus::Valid,
            repeated ? "repeated-request-key" : "own-request-key-" + std::to_string(i)};
        std::scoped_lock lock(db.mutex());
        replies[static_cast<std::size_t>(i)] = web::once_per_key(
            db, account_id_, "zelto_withdraw.php", key, 1, "refused", [&]() -> std::string {
                const auto result = web::withdraw(db, account_id_, web::Token::Enj,
                                                  repeated ? 10.0 : 20.0, "0xwallet", 1);
                return result.status == web::WithdrawStatus::Sent
                           ? "sent " + std::to_string(result.sent)
                           : std::string("low balance");
            });
    });
    // The repeated request has one outcome, whichever thread ran first: its 10 ENJ, or a low
    // balance when the others had taken everything before it.
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(replies[static_cast<std::size_t>(i)], replies[0]) << "a repeat answers the first";
    }
    EXPECT_TRUE(replies[0] == "sent " + std::to_string(10.0) || replies[0] == "low balance")
        << replies[0];

    std::scoped_lock lock(second().mutex());
    auto totals = second().prepare(
        "SELECT COUNT(*), COALESCE(SUM(amount), 0) FROM ledger_transfers WHERE account_id = ?"
        " AND direction = 'out'");
    totals.bind(1, account_id_);
    ASSERT_TRUE(totals.step());
    const std::int64_t transfers = totals.column_int64(0);
    const double moved = totals.column_double(1);
    auto balance = second().prepare("SELECT enj_balance FROM players WHERE account_id = ?");
    balance.bind(1, account_id_);
    ASSERT_TRUE(balance.step());
    EXPECT_GE(balance.column_double(0), 0.0);
    EXPECT_DOUBLE_EQ(moved + balance.column_double(0), kBalance) << "nothing made or lost";
    // One transfer per request that answered "sent": the repeated key's once, not eight times.
    int sent = replies[0].rfind("sent", 0) == 0 ? 1 : 0;
    for (int i = 8; i < kThreads; ++i) {
        sent += replies[static_cast<std::size_t>(i)].rfind("sent", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(transfers, sent);
    EXPECT_GE(sent, 5) << "100 ENJ pay at least five requests of 20 or 10";
    EXPECT_EQ(web::keyed_requests(second(), account_id_, "zelto_withdraw.php"), 9);
}

TEST_F(Cluster, ASeasonDueOnBothProcessesEndsOnceWithOneWinnerList) {
    ASSERT_EQ(admin({"add-rivals", "5", "500"}), 0);
    ASSERT_EQ(admin({"set-setting", "prize_pool", "50"}), 0);
    std::int64_t started = 0;
    {
        std::scoped_lock lock(first().mutex());
        started = SeasonStore(first()).current(kStart).id;
    }
    // Eight days later the season is due: every thread on both processes finds it so at once.
    const auto later = kStart + std::chrono::hours(24 * 8);
    constexpr int kThreads = 8;
    std::vector<std::int64_t> next(kThreads);
    on_both_at_once(kThreads, [&](storage::Database& db, int i) {
        std::scoped_lock lock(db.mutex());
        next[static_cast<std::size_t>(i)] = SeasonStore(db).current(later).id;
    });
    for (const auto id : next) {
        EXPECT_EQ(id, next[0]) << "one next season";
    }
    EXPECT_NE(next[0], started);
    std::scoped_lock lock(second().mutex());
    auto closed =
        second().prepare("SELECT COUNT(*), MIN(id) FROM seasons WHERE closed_at IS NOT NULL");
    ASSERT_TRUE(closed.step());
    EXPECT_EQ(closed.column_int64(0), 1);
    EXPECT_EQ(closed.column_int64(1), started);
    const auto winners = SeasonStore(second()).previous_winners();
    ASSERT_EQ(winners.size(), 6U) << "one winner list: the five rivals and the miner, each once";
    double paid = 0;
    for (const auto& winner : winners) {
        paid += winner.prize;
    }
    EXPECT_DOUBLE_EQ(paid, 50.0) << "the pool paid out once";
}

TEST_F(Cluster, TwoProcessesHoldingOnePlayerEachKeepTheirCreditsAndAnAdminsToo) {
    // Both hold the player's record in memory at once, as for the moment of a handoff, and each
    // writes it from a copy that the other's writes have made stale.
    PlayerStates on_first(first());
    PlayerStates on_second(second());
    std::shared_ptr<PlayerState> held_first;
    std::shared_ptr<PlayerState> held_second;
    {
        std::scoped_lock lock(first().mutex());
        held_first = on_first.acquire(account_id_);
    }
    {
        std::scoped_lock lock(second().mutex());
        held_second = on_second.acquire(account_id_);
    }
    ASSERT_TRUE(held_first && held_second);
    const auto credit = [&](PlayerStates& states, PlayerState& player, storage::Database& db,
                            double gems) {
        (void)states.change(player, kStart, [&](PlayerRecord& record) {
            record.gems += gems;
            record.season_gems += gems;
            return 0;
        });
        std::scoped_lock lock(db.mutex());
        EXPECT_TRUE(db.commit_group());
    };
    for (int round = 0; round < 3; ++round) {
        credit(on_first, *held_first, first(), 1);
        credit(on_second, *held_second, second(), 10);
        if (round == 1) {
            // And an outside write of the whole record between the two.
            ASSERT_EQ(admin({"grant-gems", kEmail, "100"}), 0);
        }
    }
    std::scoped_lock lock(first().mutex());
    auto stored = first().prepare("SELECT gems, season_gems FROM players WHERE account_id = ?");
    stored.bind(1, account_id_);
    ASSERT_TRUE(stored.step());
    EXPECT_DOUBLE_EQ(stored.column_double(0), 3 * 1 + 3 * 10 + 100) << "no write lost";
    EXPECT_DOUBLE_EQ(stored.column_double(1), 3 * 1 + 3 * 10);
}

// Told of every change to the watched table that other connections commit.
class ChangeRecorder final : public storage::Database::BatchParticipant {
  public:
    [[nodiscard]] bool has_pending() const override { return false; }
    void before_commit(std::uint64_t) override {}
    void after_commit(std::uint64_t, bool) override {}
    void row_changed(std::int64_t rowid) override { rows.insert(rowid); }
    void changed_elsewhere() override { everything = true; }
    void transaction_ended() override {}

    std::set<std::int64_t> rows;
    bool everything = false;
};

void add_gems(storage::Database& db, std::int64_t account_id) {
    auto update = db.prepare("UPDATE players SET gems = gems + 1 WHERE account_id = ?");
    update.bind(1, account_id);
    update.execute();
}

TEST_F(Cluster, ChangesCommittedOutOfTheOrderOfTheirLogAreAllTold) {
    ASSERT_EQ(admin({"create-account", "other@example.com", "Other", "pw"}), 0);
    std::int64_t other_id = 0;
    {
        std::scoped_lock lock(first().mutex());
        other_id = storage::find_account_by_email(first(), "other@example.com").value().id;
    }
    auto third = storage::Database::open(config_.database, {});
    ASSERT_NE(third, nullptr);
    ChangeRecorder watcher;
    {
        std::scoped_lock lock(first().mutex());
        first().set_batch_participant(&watcher, "players");
    }
    const auto look = [&] {
        std::scoped_lock lock(first().mutex());
        first().look_for_changes();
    };

    // The second process changes the miner's record first (its change is logged first) but
    // commits last; the third changes the other record and commits in between.
    std::promise<void> written;
    std::promise<void> go_on;
    auto slow = std::async(std::launch::async, [&] {
        std::scoped_lock lock(second().mutex());
        second().transaction([&] {
            add_gems(second(), account_id_);
            written.set_value();
            go_on.get_future().wait();
        });
    });
    written.get_future().wait();
    {
        std::scoped_lock lock(third->mutex());
        add_gems(*third, other_id);
    }
    look();
    EXPECT_EQ(watcher.rows, std::set<std::int64_t>{other_id}) << "only what was committed";
    go_on.set_value();
    slow.get();
    look();
    EXPECT_EQ(watcher.rows, (std::set<std::int64_t>{account_id_, other_id}))
        << "the change committed last, though logged first, is told too";

    // Each change is told once.
    watcher.rows.clear();
    look();
    EXPECT_TRUE(watcher.rows.empty());
    {
        std::scoped_lock lock(second().mutex());
        add_gems(second(), other_id);
    }
    look();
    EXPECT_EQ(watcher.rows, std::set<std::int64_t>{other_id});
    EXPECT_FALSE(watcher.everything);
    std::scoped_lock lock(first().mutex());
    first().set_batch_participant(nullptr, {});
}

}  // namespace
}  // namespace devserver::realtime
