// A logged-in player's record lives in memory, owned by the game; these tests hold the other
// writers of the same record to it: their changes reach the record in memory, land exactly
// once, and are never written over by a stale copy.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/ServerConfig.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/Economy.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/PlayerStore.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/realtime/Server.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver::realtime {
namespace {

using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;
using testing::TestClient;

constexpr const char* kEmail = "owner@example.com";
// Wednesday 2026-03-04 10:00 UTC, inside a season.
const auto kStart = from_unix_ticks(1'772'618'400LL * 10'000'000);

class PlayerOwnershipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>(kStart);
        config_.clock = clock_;
    }
    void TearDown() override { stop(); }

    // A server on a fresh database file with the player's account.
    void start(const std::string& file) {
        stop();
        config_.database = testing::test_database(dir_.path(), file);
        db_ = storage::Database::open(config_.database, storage::core_migrations());
        ASSERT_NE(db_, nullptr);
        // A second connection to the same file: what an admin command in another process uses.
        other_ = storage::Database::open(config_.database, storage::core_migrations());
        ASSERT_NE(other_, nullptr);
        ASSERT_EQ(admin(*db_, {"create-account", kEmail, "Owner", "pw"}), 0);
        ASSERT_EQ(admin(*db_, {"make-session", kEmail}), 0);
        // A storm is not a flood: no request waits for the rate limit.
        ASSERT_EQ(admin(*db_, {"set-setting", "requests_per_second", "100000"}), 0);
        ASSERT_EQ(admin(*db_, {"set-setting", "request_burst", "100000"}), 0);
        server_ = std::make_unique<Server>(*db_, config_);
        server_->set_sweep_interval(std::chrono::milliseconds(20));
        ASSERT_TRUE(server_->start("127.0.0.1", 0));
    }
    void stop() {
        server_.reset();
        other_.reset();
        db_.reset();
    }

  public:
    // Runs an admin command on the given connection, at the test's clock.
    int admin(storage::Database& db, std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        admin::AdminContext context{db, *clock_, out, err};
        return admin::run_admin_command(context, admin::core_admin_commands(), args);
    }

  protected:
    std::unique_ptr<TestClient> login() {
        auto client = std::make_unique<TestClient>(server_->port());
        MessageWriter w;
        w.write_string(kEmail).write_string("1.0.0").write_string("owner-device");
        client->send(wire(Tag::SET_NAME), w.take());
        auto reply = client->receive();
        EXPECT_TRUE(reply && reply->tag == wire(Tag::PLAYER_DATA));
        return client;
    }

    // The gems a CLICK or UPDATE reply reports.
    static double gems_of(TestClient& client, Tag request) {
        client.send(wire(request));
        auto reply = client.receive();
        EXPECT_TRUE(reply.has_value());
        double gems = -1;
        if (reply) {
            EXPECT_EQ(reply->tag, wire(request));
            MessageReader r(reply->body);
            EXPECT_TRUE(r.read_double(gems));
        }
        return gems;
    }

    // The record as the database holds it, read through the other connection.
    PlayerRecord stored() {
        std::scoped_lock lock(other_->mutex());
        const auto account = storage::find_account_by_email(*other_, kEmail);
        EXPECT_TRUE(account.has_value());
        auto record = PlayerStore(*other_).load_existing(account ? account->id : 0);
        EXPECT_TRUE(record.has_value());
        return record.value_or(PlayerRecord{});
    }

    platform::testing::TempDir dir_{"delvora-ownership"};
    std::shared_ptr<platform::ManualClock> clock_;
    ServerConfig config_;
    std::unique_ptr<storage::Database> db_;
    std::unique_ptr<storage::Database> other_;
    std::unique_ptr<Server> server_;
};

TEST_F(PlayerOwnershipTest, GrantsDuringATapStormLandExactlyOnce) {
    start("storm.db");
    auto client = login();
    constexpr int kTaps = 150;
    constexpr int kMostTaps = 450;  // within the day's tap batches
    constexpr double kGrant = 1000;
    std::atomic<bool> storming = true;
    // Grants from both kinds of outside writer while the taps run: one on the server's own
    // connection (a web script, an admin command in the server), one from another connection
    // (an admin command in another process).
    std::thread granting([&] {
        EXPECT_EQ(admin(*db_, {"grant-gems", kEmail, "1000"}), 0);
        EXPECT_EQ(admin(*other_, {"grant-gems", kEmail, "1000"}), 0);
        storming = false;
    });
    int taps = 0;
    while ((taps < kTaps || storming.load()) && taps < kMostTaps) {
        clock_->advance(1.0);  // every batch is past the spacing and credited
        ASSERT_GE(gems_of(*client, Tag::CLICK), 0);
        ++taps;
    }
    granting.join();
    // Once more after both grants: every tap credited one batch, each grant came once.
    clock_->advance(1.0);
    const double now = gems_of(*client, Tag::CLICK);
    EXPECT_EQ(now, (taps + 1) * static_cast<double>(kBasePerClick) + 2 * kGrant);

    // Written as the game holds it, the grants included once.
    server_.reset();
    EXPECT_EQ(stored().gems, now);
}

// One outside change each, made while the player plays, seen by the next reply and kept after
// the record is written again.
struct OutsideChange {
    const char* name;
    bool other_connection;  // from another connection (another process) or the server's own
    std::function<void(PlayerOwnershipTest&, storage::Database&)> change;
    std::function<void(TestClient&)> expect_seen;
    std::function<void(const PlayerRecord&)> expect_stored;
};

TEST_F(PlayerOwnershipTest, OutsideChangesReachTheRecordInMemoryAndStay) {
    const std::vector<OutsideChange> cases = {
        {"a pickaxe granted by an admin command in the server", false,
         [](PlayerOwnershipTest& t, storage::Database& db) {
             EXPECT_EQ(t.admin(db, {"grant-pickaxe", kEmail, "3"}), 0);
         },
         [](TestClient& client) {
             client.send(wire(Tag::AXE), MessageWriter{}.write_int(3).take());
             auto reply = client.receive();
             ASSERT_TRUE(reply.has_value());
             std::int32_t equipped = -1;
             MessageReader r(reply->body);
             EXPECT_TRUE(r.read_int(equipped));
             EXPECT_EQ(equipped, 3) << "the granted pickaxe was not seen";
         },
         [](const PlayerRecord& record) {
             EXPECT_EQ(record.pickaxe(3), 1);
             EXPECT_EQ(record.p_active, 3);
         }},
        {"ENJ credited in a transaction of another process", true,
         [](PlayerOwnershipTest&, storage::Database& db) {
             std::scoped_lock lock(db.mutex());
             db.transaction([&] { db.exec("UPDATE players SET enj_balance = enj_balance + 5;"); });
         },
         [](TestClient& client) {
             client.send(wire(Tag::ENJ_UPDATE));
             auto reply = client.receive();
             ASSERT_TRUE(reply.has_value());
             double enj = -1;
             MessageReader r(reply->body);
             EXPECT_TRUE(r.read_double(enj));
             EXPECT_EQ(enj, 5.0);
         },
         [](const PlayerRecord& record) { EXPECT_EQ(record.enj_balance, 5.0); }},
        {"the season ended by an admin command in another process", true,
         [](PlayerOwnershipTest& t, storage::Database& db) {
             EXPECT_EQ(t.admin(db, {"end-season"}), 0);
         },
         [](TestClient& client) {
             client.send(wire(Tag::FETCH_UPDATE));
             auto reply = client.receive();
             ASSERT_TRUE(reply.has_value());
         },
         [](const PlayerRecord& record) {
             // The tap before the end counted for the old season, the one after for the new.
             EXPECT_EQ(record.season_gems, kBasePerClick);
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        start("case" + std::to_string(i) + ".db");
        auto client = login();
        clock_->advance(1.0);
        ASSERT_EQ(gems_of(*client, Tag::CLICK), kBasePerClick);
        c.change(*this, c.other_connection ? *other_ : *db_);
        // The server folds a commit of another connection in before it writes again.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.expect_seen(*client);
        clock_->advance(1.0);
        const double after = gems_of(*client, Tag::CLICK);
        EXPECT_GT(after, kBasePerClick) << "the tap after the change was not credited";
        server_.reset();
        const auto record = stored();
        EXPECT_EQ(record.gems, after);
        c.expect_stored(record);
        client.reset();
    }
}

}  // namespace
}  // namespace devserver::realtime
