/*
 * Runs a real Server on a loopback port and talks to it through TestClient sockets, checking the
 * reply frames byte field by byte field and, where needed, the database behind them. Admin
 * commands and direct SQL prepare the players in the same Database object the server uses, so
 * direct access takes its mutex. Game time is a ManualClock that moves only when a test advances
 * it, while sweeps and socket waits run in real time. A test must therefore know that the server
 * has handled earlier messages before it moves the clock; a ping and its answer on the same
 * connection give that assurance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/ServerConfig.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/Economy.h"
#include "devserver/realtime/PlayerRecord.h"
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

using platform::realtime::Frame;
using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;
using testing::TestClient;

// Real time, not the manual clock's. It serves where no login is in force on the connection, since
// pings go unanswered there too and cannot prove the silence.
constexpr std::chrono::milliseconds kQuiet{300};  // how long "no answer" is waited for
// The version accepted until a test changes it with set-versions.
const char* const kVersion = "1.0.0";

// Wednesday 2026-03-04 10:00 UTC: the season runs until Tuesday 2026-03-10 12:00.
const auto kStart = from_unix_ticks(1'772'618'400LL * 10'000'000);

// SET_NAME and RECONNECT_ME carry the same three strings in this order.
std::vector<std::uint8_t> login_body(const std::string& email, const std::string& version,
                                     const std::string& device) {
    MessageWriter w;
    w.write_string(email).write_string(version).write_string(device);
    return w.take();
}

// The snapshot as the client reads it.
struct Snapshot {
    // As sent, percent-encoded: a space arrives as %20.
    std::string name;
    double enj = 0, gems = 0;
    std::int32_t per_click = 0;
    // Indexes run from zero: c1 is c[0], m5 is m[4] and p2 is p[1]. The u values are offset by
    // two, so u3 is u[1] and u18 is u[16].
    std::vector<std::int32_t> c, u, m, p;  // p: p1 .. p27
    std::int32_t p_active = 0, clicks = 0;
    double price_increase = 0;
    std::int32_t audio = 0, video = 0, id = 0;
    double rate = 0;
    std::int32_t rect = 0, icon = 0, scene = 0;
    std::string enj_wallet;
    std::int32_t dragon = 0, ads_week = 0;
    double prize = 0;
    std::string last_ad, last_audio;
    std::int32_t vyx = 0, p28 = 0;
    // True only when every value was there and no byte was left over.
    bool complete = false;
};

// Reads 4 values, then 19 + 23 + 20 + 27 = 89, then 18 more: 111 in all. Single results are
// ignored because the reader remembers a failure, which is looked at once at the end. The order is
// the wire format, so a new field must be read at exactly its place.
Snapshot read_snapshot(const Frame& frame) {
    Snapshot s;
    MessageReader r(frame.body);
    // Resizing before reading leaves n elements even when the frame is short, so the tests can
    // index them without a check.
    const auto ints = [&](std::vector<std::int32_t>& out, int n) {
        out.resize(static_cast<std::size_t>(n));
        for (auto& v : out) {
            (void)r.read_int(v);
        }
    };
    (void)r.read_string(s.name);
    (void)r.read_double(s.enj);
    (void)r.read_double(s.gems);
    (void)r.read_int(s.per_click);
    ints(s.c, 19);
    ints(s.u, 23);
    ints(s.m, 20);
    ints(s.p, 27);
    (void)(r.read_int(s.p_active) && r.read_int(s.clicks) && r.read_double(s.price_increase) &&
           r.read_int(s.audio) && r.read_int(s.video) && r.read_int(s.id) &&
           r.read_double(s.rate) && r.read_int(s.rect) && r.read_int(s.icon) &&
           r.read_int(s.scene) && r.read_string(s.enj_wallet) && r.read_int(s.dragon) &&
           r.read_int(s.ads_week) && r.read_double(s.prize) && r.read_string(s.last_ad) &&
           r.read_string(s.last_audio) && r.read_int(s.vyx) && r.read_int(s.p28));
    // Testing for leftover bytes as well catches a server that sends a field too many, which would
    // otherwise read without error.
    s.complete = !r.failed() && r.remaining() == 0;
    return s;
}

// gems, rate, clicks remaining, per click (CLICK; UPDATE adds the rank).
struct Figures {
    double gems = 0, rate = 0;
    // The rank stays 0 for a CLICK reply, which has none.
    std::int32_t clicks = 0, per_click = 0, rank = 0;
};

// The caller says which layout it expects; the rank is read only for UPDATE.
Figures read_figures(const Frame& frame, bool with_rank) {
    Figures f;
    MessageReader r(frame.body);
    EXPECT_TRUE(r.read_double(f.gems) && r.read_double(f.rate) && r.read_int(f.clicks) &&
                r.read_int(f.per_click) && (!with_rank || r.read_int(f.rank)));
    // Makes the two layouts exclusive: a CLICK reply that carried a rank would leave four bytes
    // here.
    EXPECT_EQ(r.remaining(), 0u);
    return f;
}

// The answer to both BUY and BUY_ALL, sent for a refused purchase too.
struct BuyFigures {
    std::string item;
    std::int32_t count = 0;
    double rate = 0, gems = 0;
    std::int32_t clicks = 0, per_click = 0;
    double enj = 0;
};

// The rate comes before the gems here, the other way round from CLICK and UPDATE. Both are
// doubles, so a swap would still parse and show up only in the values.
BuyFigures read_buy(const Frame& frame) {
    BuyFigures b;
    MessageReader r(frame.body);
    EXPECT_TRUE(r.read_string(b.item) && r.read_int(b.count) && r.read_double(b.rate) &&
                r.read_double(b.gems) && r.read_int(b.clicks) && r.read_int(b.per_click) &&
                r.read_double(b.enj));
    return b;
}

class RealtimeServerTest : public ::testing::Test {
  protected:
    // The clock and the database go into config_ before start(), which hands config_ to the
    // server.
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>(kStart);
        config_.clock = clock_;
        config_.database = testing::test_database(dir_.path(), "server.db");
        start();
    }
    // The server goes first because it was built on *db_ and its threads may still be using it.
    void TearDown() override {
        server_.reset();
        db_.reset();
    }

    // Also used by restart(), so it takes everything from config_ and keeps nothing of the
    // previous run.
    void start() {
        db_ = storage::Database::open(config_.database, storage::core_migrations());
        ASSERT_NE(db_, nullptr);
        server_ = std::make_unique<Server>(*db_, config_);
        // The sweeps find what game time has brought about, such as idle players and ended boosts.
        // A short real interval lets a test see the result soon after it advances the clock.
        server_->set_sweep_interval(std::chrono::milliseconds(20));
        // Port 0 lets the system pick a free port, so connections must ask server_->port() for it,
        // again after a restart.
        ASSERT_TRUE(server_->start("127.0.0.1", 0));
    }
    // Stops and starts on the same database and the same game time. Changes made to config_
    // beforehand take effect here; clients connected earlier lose their server and must connect
    // anew.
    void restart() {
        server_.reset();
        db_.reset();
        start();
    }

    // Runs an admin command against the server's database, as the admin program would.
    int admin(std::vector<std::string> args) {
        // Only the standard output is kept, and each call replaces the last one's. The tests
        // expect 0 for success, 1 for an unknown account and 2 for arguments that cannot be read.
        std::ostringstream out;
        std::ostringstream err;
        admin::AdminContext context{*db_, *clock_, out, err};
        const int code = admin::run_admin_command(context, admin::core_admin_commands(), args);
        last_admin_output_ = out.str();
        return code;
    }
    // With session false the account exists but cannot log in, as if its owner had never signed in
    // on the web.
    void make_player(const std::string& email, const std::string& name, bool session = true) {
        ASSERT_EQ(admin({"create-account", email, name, "pw"}), 0);
        if (session) {
            ASSERT_EQ(admin({"make-session", email}), 0);
        }
    }
    // What a successful password check on the web does before the game asks for deletion.
    void open_deletion_window(const std::string& email) {
        // The server's threads use the same Database object, so every direct access holds its
        // mutex.
        std::scoped_lock lock(db_->mutex());
        const auto account = storage::find_account_by_email(*db_, email);
        ASSERT_TRUE(account.has_value());
        // Stamped with game time, so advancing the clock ages the window.
        storage::open_deletion_window(*db_, account->id, unix_seconds(clock_->utc_now()));
    }
    // The text may hold several statements. An UPDATE without a WHERE clause changes every player,
    // which suits the tests that have just one.
    void sql(const std::string& text) {
        std::scoped_lock lock(db_->mutex());
        db_->exec(text);
    }

    // Gives a connection that has received its id but is not logged in yet.
    std::unique_ptr<TestClient> connect() {
        auto client = std::make_unique<TestClient>(server_->port());
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(client->client_id().has_value());
        return client;
    }
    // Connects and logs in; the snapshot lands in snapshot_.
    std::unique_ptr<TestClient> login(const std::string& email, const std::string& device) {
        auto client = connect();
        // Uses the accepted version; tests of other versions send login_body themselves.
        client->send(wire(Tag::SET_NAME), login_body(email, kVersion, device));
        auto reply = client->receive();
        // EXPECT, because an ASSERT cannot be used in a function that returns a value. Without a
        // reply snapshot_ keeps what an earlier login left in it.
        EXPECT_TRUE(reply && reply->tag == wire(Tag::PLAYER_DATA));
        if (reply) {
            snapshot_ = read_snapshot(*reply);
        }
        return client;
    }
    // Takes the very next frame, whatever it is. A frame the server sent unasked, such as VIDEO or
    // NFT_WINNER, must be taken by its own call first or it is mistaken for the reply.
    static Frame expect(TestClient& client, Tag tag) {
        auto frame = client.receive();
        EXPECT_TRUE(frame.has_value()) << "no reply, wanted tag " << wire(tag);
        if (!frame) {
            // An empty frame lets the caller go on: its reads fail and are reported, where using
            // the missing frame would be undefined.
            return Frame{};
        }
        EXPECT_EQ(frame->tag, wire(tag));
        return *frame;
    }
    // Proves that nothing came before: the ping's answer is the next frame.
    static void expect_nothing_then_pong(TestClient& client) {
        // Also a barrier: once the pong is here, the server has dealt with all this connection
        // sent before. It works only while logged in.
        client.send(wire(Tag::PING_SERVER));
        auto frame = client.receive();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->tag, wire(Tag::PING_SERVER));
    }
    static Frame request(TestClient& client, Tag tag, std::vector<std::uint8_t> body, Tag reply) {
        client.send(wire(tag), body);
        return expect(client, reply);
    }
    static std::vector<std::uint8_t> text(const std::string& value) {
        return MessageWriter{}.write_string(value).take();
    }
    static std::vector<std::uint8_t> text_and_int(const std::string& value, std::int32_t n) {
        MessageWriter w;
        w.write_string(value).write_int(n);
        return w.take();
    }
    static std::vector<std::uint8_t> number(std::int32_t n) {
        return MessageWriter{}.write_int(n).take();
    }

    // Declared first, so destroyed last, after the database and the server.
    platform::testing::TempDir dir_{"delvora-realtime"};
    // Shared with config_, so that advancing it here moves the server's time.
    std::shared_ptr<platform::ManualClock> clock_;
    ServerConfig config_;
    std::unique_ptr<storage::Database> db_;
    // Declared after db_, so that even without TearDown it would be destroyed before the database
    // it refers to.
    std::unique_ptr<Server> server_;
    Snapshot snapshot_;
    std::string last_admin_output_;
};

TEST_F(RealtimeServerTest, HandshakeHandsOutDistinctIds) {
    auto a = connect();
    auto b = connect();
    // Checked first, as reading an empty optional below would be undefined.
    ASSERT_TRUE(a->client_id() && b->client_id());
    EXPECT_NE(*a->client_id(), *b->client_id());
}

TEST_F(RealtimeServerTest, SnapshotCarriesTheWholeRecord) {
    make_player("gem@example.org", "Gem Lord");
    ASSERT_EQ(admin({"grant-gems", "gem@example.org", "123.5"}), 0);
    ASSERT_EQ(admin({"grant-pickaxe", "gem@example.org", "28"}), 0);
    // The last argument is the number granted; without it, as for 28 above, one is granted.
    ASSERT_EQ(admin({"grant-pickaxe", "gem@example.org", "2", "3"}), 0);
    // Done before the login, because the snapshot is a picture of the record at that moment.
    sql("UPDATE players SET c1 = 2, u3 = 1, m5 = 1, vyx = 7, enj_balance = 2.5");
    auto client = login("gem@example.org", "device-1");
    EXPECT_TRUE(snapshot_.complete) << "111 values and nothing more";
    EXPECT_EQ(snapshot_.name, "Gem%20Lord");
    EXPECT_DOUBLE_EQ(snapshot_.gems, 123.5);
    EXPECT_DOUBLE_EQ(snapshot_.enj, 2.5);
    EXPECT_EQ(snapshot_.per_click, kBasePerClick);
    EXPECT_EQ(snapshot_.c[0], 2);
    EXPECT_EQ(snapshot_.u[1], 1);  // u3
    EXPECT_EQ(snapshot_.m[4], 1);  // m5
    EXPECT_EQ(snapshot_.p[1], 3);  // p2
    EXPECT_EQ(snapshot_.p28, 1) << "p28 travels last";
    EXPECT_EQ(snapshot_.vyx, 7);
    EXPECT_EQ(snapshot_.clicks, kDailyTapBatches);
    EXPECT_DOUBLE_EQ(snapshot_.price_increase, kPriceIncrease);
    // Two c1 at 30 each make 60, and times 1.1 that is 66.
    EXPECT_DOUBLE_EQ(snapshot_.rate, 2 * 30 * 1.1);
    EXPECT_GT(snapshot_.id, 0);
}

TEST_F(RealtimeServerTest, VersionMismatchAndOneAccountPerDeviceEachSeason) {
    make_player("one@example.org", "One");
    make_player("two@example.org", "Two");
    // One connection carries all the logins below, so a refusal must leave it usable and a later
    // login must replace the earlier account.
    auto client = connect();
    struct Case {
        std::string email;
        std::string version;
        std::string device;
        Tag reply;
    };
    // The order matters. The third row claims shared-device for the first account, which is why
    // the fourth is refused; the last shows that the claim does not shut out its own holder.
    const Case cases[] = {
        {"one@example.org", "0.9.0", "shared-device", Tag::VERSION_MISSMATCH},
        {"one@example.org", "", "shared-device", Tag::VERSION_MISSMATCH},
        {"one@example.org", kVersion, "shared-device", Tag::PLAYER_DATA},
        {"two@example.org", kVersion, "shared-device", Tag::DEVICE_ID},
        {"two@example.org", kVersion, "own-device", Tag::PLAYER_DATA},
        {"one@example.org", kVersion, "shared-device", Tag::PLAYER_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + " " + c.version + " " + c.device);
        (void)request(*client, Tag::SET_NAME, login_body(c.email, c.version, c.device), c.reply);
    }
    // Takes effect on a running server: the version accepted a moment ago is now refused.
    ASSERT_EQ(admin({"set-versions", "2.0.0"}), 0);
    (void)request(*client, Tag::SET_NAME, login_body("one@example.org", kVersion, "shared-device"),
                  Tag::VERSION_MISSMATCH);
    // Put back first, or the login after the season's end would fail on its version and say
    // nothing about the device.
    ASSERT_EQ(admin({"set-versions", kVersion}), 0);
    // Ends the device claims: the second account may now use the device that was the first one's
    // all last season.
    ASSERT_EQ(admin({"end-season"}), 0);
    // two's session is bound to own-device; a new login session frees it for another device.
    ASSERT_EQ(admin({"make-session", "two@example.org"}), 0);
    (void)request(*client, Tag::SET_NAME, login_body("two@example.org", kVersion, "shared-device"),
                  Tag::PLAYER_DATA)
        .body;
}

TEST_F(RealtimeServerTest, NothingIsAnsweredWithoutALoginSession) {
    make_player("late@example.org", "Late", false);
    auto client = connect();
    client->send(wire(Tag::SET_NAME), login_body("late@example.org", kVersion, "d"));
    // Even a wrong version is met with silence here, so a reply cannot tell a known e-mail from an
    // unknown one.
    client->send(wire(Tag::SET_NAME), login_body("late@example.org", "0.1.0", "d"));
    client->send(wire(Tag::SET_NAME), login_body("nobody@example.org", kVersion, "d"));
    client->send(wire(Tag::SET_NAME), login_body("nobody@example.org", "0.1.0", "d"));
    client->send(wire(Tag::RECONNECT_ME), login_body("late@example.org", kVersion, "d"));
    for (const Tag tag : {Tag::CLICK, Tag::FETCH_UPDATE, Tag::RANKINGS, Tag::PING_SERVER,
                          Tag::ENJ_UPDATE, Tag::DELETE_ACCOUNT}) {
        client->send(wire(tag));
    }
    // One wait covers all eleven messages, five logins and six requests.
    EXPECT_FALSE(client->receive(kQuiet).has_value());
    ASSERT_EQ(admin({"make-session", "late@example.org"}), 0);
    (void)request(*client, Tag::SET_NAME, login_body("late@example.org", kVersion, "d"),
                  Tag::PLAYER_DATA);
    // The login's answer was the first frame to arrive and nothing follows it, so none of the
    // earlier messages was answered late.
    expect_nothing_then_pong(*client);
}

TEST_F(RealtimeServerTest, ReconnectRebindsANewConnectionWithoutASnapshot) {
    make_player("re@example.org", "Re");
    auto first = login("re@example.org", "d");
    auto second = connect();
    // A successful reconnect is not answered itself; the pong is what shows that the login took
    // hold.
    second->send(wire(Tag::RECONNECT_ME), login_body("re@example.org", kVersion, "d"));
    expect_nothing_then_pong(*second);
    (void)request(*second, Tag::CLICK, {}, Tag::CLICK);
    // The older connection no longer speaks for the account.
    first->send(wire(Tag::CLICK));
    EXPECT_FALSE(first->receive(kQuiet).has_value());
}

TEST_F(RealtimeServerTest, TapBatchesAreCreditedWhileTapsRemain) {
    make_player("tap@example.org", "Tapper");
    auto client = login("tap@example.org", "d");
    // Changed under a logged-in player: the next tap must work from the stored number.
    sql("UPDATE players SET clicks_remaining = 2");
    clock_->advance(1.0);
    auto first = read_figures(request(*client, Tag::CLICK, {}, Tag::CLICK), false);
    EXPECT_DOUBLE_EQ(first.gems, kBasePerClick);
    EXPECT_EQ(first.clicks, 1);
    EXPECT_EQ(first.per_click, kBasePerClick);
    // No time has passed since the first batch, so this one is answered but neither credited nor
    // taken off the two that remain.
    auto too_soon = read_figures(request(*client, Tag::CLICK, {}, Tag::CLICK), false);
    EXPECT_DOUBLE_EQ(too_soon.gems, kBasePerClick) << "nine taps take longer than that";
    EXPECT_EQ(too_soon.clicks, 1);
    clock_->advance(1.0);
    auto last = read_figures(request(*client, Tag::CLICK, {}, Tag::CLICK), false);
    EXPECT_DOUBLE_EQ(last.gems, 2.0 * kBasePerClick);
    EXPECT_EQ(last.clicks, 0);
    // Enough time passes again, so the missing taps alone can be the reason for no credit.
    clock_->advance(1.0);
    auto none_left = read_figures(request(*client, Tag::CLICK, {}, Tag::CLICK), false);
    EXPECT_DOUBLE_EQ(none_left.gems, 2.0 * kBasePerClick);
    EXPECT_EQ(none_left.clicks, 0);
    auto update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    EXPECT_DOUBLE_EQ(update.gems, 2.0 * kBasePerClick);
    // The only player on the board stands first.
    EXPECT_EQ(update.rank, 1);
}

// Keeps its own account of gems and c1 owned, works out each price with the shared formulas before
// buying, and compares the server's figures after each step.
TEST_F(RealtimeServerTest, PurchasesChargeTheClientsPrices) {
    make_player("buy@example.org", "Buyer");
    ASSERT_EQ(admin({"grant-gems", "buy@example.org", "5000"}), 0);
    auto client = login("buy@example.org", "d");
    double gems = 5000;
    int owned = 0;
    struct Case {
        Tag tag;
        std::string code;
        // Stays 0 for BUY, where the code's last letter sets the number.
        std::int32_t units;  // BUY_ALL only
        int bought;
    };
    const Case cases[] = {
        {Tag::BUY, "c1a", 0, 1}, {Tag::BUY, "c1a", 0, 1},     {Tag::BUY, "c1a", 0, 1},
        {Tag::BUY, "c1b", 0, 5}, {Tag::BUY_ALL, "c1c", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        double price = 0;
        // The letter picks the rule: a buys one unit, b five, c as many as asked and affordable.
        // The base price of c1 is 10, and prices depend on how many are owned, so the rows must
        // run in this order.
        if (c.code.back() == 'a') {
            price = std::floor(next_unit_price(10, owned));
        } else if (c.code.back() == 'b') {
            price = five_unit_price(10, owned);
        } else {
            // The gems in hand are part of the sum, since a bulk purchase stops at what they pay
            // for.
            price = bulk_purchase(10, owned, gems, c.units).total;
        }
        const auto body = c.tag == Tag::BUY ? text(c.code) : text_and_int(c.code, c.units);
        const auto reply = read_buy(request(*client, c.tag, body, Tag::BUY));
        gems -= price;
        owned += c.bought;
        EXPECT_EQ(reply.item, "c1");
        EXPECT_EQ(reply.count, owned);
        EXPECT_DOUBLE_EQ(reply.gems, gems);
        // Each c1 adds 30 to the rate: after the first purchase 30, at the end 11 * 30 = 330.
        EXPECT_DOUBLE_EQ(reply.rate, owned * 30.0);
    }
    // 1 + 1 + 1 + 5 + 3.
    EXPECT_EQ(owned, 11);

    // The largest affordable count: the client asks for more than the gems pay for.
    const auto most = bulk_purchase(10, owned, gems, kMaxBulkUnits);
    // Makes sure that it is the gems, not the cap on units, that limit the purchase below.
    ASSERT_LT(most.units, kMaxBulkUnits);
    const auto bulk = read_buy(request(*client, Tag::BUY_ALL, text_and_int("c1c", 101), Tag::BUY));
    EXPECT_EQ(bulk.count, owned + most.units);
    EXPECT_DOUBLE_EQ(bulk.gems, gems - most.total);
    gems -= most.total;
    owned += most.units;

    // Refused purchases change nothing and answer with the unchanged figures.
    const std::pair<Tag, std::vector<std::uint8_t>> refused[] = {
        {Tag::BUY, text("c19a")},                // too dear
        {Tag::BUY, text("u4a")},                 // no c2 goblin to upgrade
        {Tag::BUY, text("c1c")},                 // bulk code without a count
        {Tag::BUY_ALL, text_and_int("c1a", 5)},  // one-unit code under BUY_ALL
        {Tag::BUY_ALL, text_and_int("c2c", 0)},  // no units
    };
    for (const auto& [tag, body] : refused) {
        const auto reply = read_buy(request(*client, tag, body, Tag::BUY));
        EXPECT_DOUBLE_EQ(reply.gems, gems);
        // The reply names the item asked for even when nothing was bought: c1 still shows the
        // number owned, the others show 0.
        EXPECT_EQ(reply.count, reply.item == "c1" ? owned : 0) << reply.item;
    }
    // Bodies of the wrong shape or naming nothing purchasable get no answer.
    client->send(wire(Tag::BUY), number(7));
    client->send(wire(Tag::BUY), text("u18a"));
    client->send(wire(Tag::BUY_ALL), text("c1c"));
    expect_nothing_then_pong(*client);
    // The unanswered messages must not have charged anything either.
    auto update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    EXPECT_DOUBLE_EQ(update.gems, gems);
}

TEST_F(RealtimeServerTest, BuyingU2RaisesGemsPerTap) {
    make_player("u2@example.org", "Upper");
    // Exactly the price of the first level, which leaves 0 gems below.
    ASSERT_EQ(admin({"grant-gems", "u2@example.org", "50"}), 0);
    auto client = login("u2@example.org", "d");
    const auto reply = read_buy(request(*client, Tag::BUY, text("u2a"), Tag::BUY));
    EXPECT_EQ(reply.item, "u2");
    EXPECT_EQ(reply.count, 1);
    EXPECT_DOUBLE_EQ(reply.gems, 0.0);
    // The client adds 4 per level to this figure itself.
    EXPECT_EQ(reply.per_click + 4 * reply.count, kBasePerClick + kPerClickPerU2Level);
    // A batch is credited only after enough time, here one second.
    clock_->advance(1.0);
    const auto tap = read_figures(request(*client, Tag::CLICK, {}, Tag::CLICK), false);
    // CLICK reports the full figure, unlike the BUY reply, where the client's own 4 per level is
    // left out.
    EXPECT_EQ(tap.per_click, kBasePerClick + kPerClickPerU2Level);
    EXPECT_DOUBLE_EQ(tap.gems, kBasePerClick + kPerClickPerU2Level);
}

TEST_F(RealtimeServerTest, RankingsAndPastWinnersAfterTheSeasonEnds) {
    make_player("a@example.org", "Ann Lee");
    make_player("b@example.org", "Bob#1");
    make_player("c@example.org", "Cat");
    // The account ids follow the order of creation above. Adverts of 30 and 31 qualify for a prize
    // and 3 do not, so the second place is the one left out.
    sql("UPDATE players SET season_gems = 900.7, ads_this_week = 30 WHERE account_id = 1;"
        "UPDATE players SET season_gems = 800, ads_this_week = 3 WHERE account_id = 2;"
        "UPDATE players SET season_gems = 700, ads_this_week = 31 WHERE account_id = 3;");
    ASSERT_EQ(admin({"set-setting", "prize_pool", "300"}), 0);
    auto client = login("b@example.org", "d");

    auto frame = request(*client, Tag::RANKINGS, {}, Tag::RANKINGS);
    MessageReader r(frame.body);
    std::vector<std::string> board;
    std::int32_t own = 0;
    std::int32_t winners = 0;
    double pool = 0;
    // Starts at -1, so that the 0 expected below must have been read from the frame.
    double own_prize = -1;
    std::vector<double> prizes;
    ASSERT_TRUE(r.read_string_array(board) && r.read_int(own) && r.read_double(pool) &&
                r.read_int(winners) && r.read_double_array(prizes) && r.read_double(own_prize));
    // Gems are cut to whole numbers, 900.7 to 900. Names are percent-encoded, which keeps a # in a
    // name apart from the # that separates the fields.
    EXPECT_EQ(board, (std::vector<std::string>{"Ann%20Lee#900", "Bob%231#800", "Cat#700"}));
    EXPECT_EQ(own, 2);
    EXPECT_DOUBLE_EQ(pool, 300);
    EXPECT_EQ(winners, 2);
    // The pool of 300 is shared 2 to 1 between the two who qualify. The one who does not keeps the
    // place on the board with a prize of 0, so prizes and board run in parallel.
    EXPECT_EQ(prizes, (std::vector<double>{200, 0, 100}));
    EXPECT_DOUBLE_EQ(own_prize, 0) << "three adverts do not qualify";

    auto empty = request(*client, Tag::PREVIOUS_RANKINGS, {}, Tag::PREVIOUS_RANKINGS);
    MessageReader before(empty.body);
    std::vector<std::string> past;
    ASSERT_TRUE(before.read_string_array(past));
    // No season has ended yet: the answer is an empty list, not silence.
    EXPECT_TRUE(past.empty());

    ASSERT_EQ(admin({"end-season"}), 0);
    auto after = request(*client, Tag::PREVIOUS_RANKINGS, {}, Tag::PREVIOUS_RANKINGS);
    MessageReader winners_reader(after.body);
    ASSERT_TRUE(winners_reader.read_string_array(past));
    // Place, name, gems and prize, as they stood when the season ended; the prize is written with
    // six decimals.
    EXPECT_EQ(past, (std::vector<std::string>{"1#Ann%20Lee#900#200.000000",
                                              "2#Bob%231#800#0.000000", "3#Cat#700#100.000000"}));
    auto winner = login("a@example.org", "d2");
    EXPECT_DOUBLE_EQ(snapshot_.prize, 200);
    // The season's end paid the prize into the balance, without the winner being connected.
    EXPECT_DOUBLE_EQ(snapshot_.enj, 200);
    EXPECT_EQ(snapshot_.ads_week, 0) << "the new season counts afresh";
    auto balance = request(*winner, Tag::ENJ_UPDATE, {}, Tag::ENJ_UPDATE);
    MessageReader enj(balance.body);
    double value = 0;
    ASSERT_TRUE(enj.read_double(value));
    EXPECT_DOUBLE_EQ(value, 200);
}

// Every player stands on the board, far past the hundred of a screenful.
TEST_F(RealtimeServerTest, RankingsCarryABoardOfAnySize) {
    make_player("me@example.org", "Me");
    // The rivals step down by 1000 from 2000000: number 1000 has 2000000 - 999 * 1000 = 1001000
    // and number 2000 has 1000.
    ASSERT_EQ(admin({"add-rivals", "2000", "2000000"}), 0);
    // 1000500 falls between rival 1000 with 1001000 and rival 1001 with 1000000, which is index
    // 1000 and place 1001.
    ASSERT_EQ(admin({"set-ranking", "me@example.org", "30", "1000500"}), 0);
    auto client = login("me@example.org", "d");
    auto frame = request(*client, Tag::RANKINGS, {}, Tag::RANKINGS);
    MessageReader r(frame.body);
    std::vector<std::string> board;
    std::int32_t own = 0;
    std::int32_t winners = 0;
    double pool = 0;
    double own_prize = -1;
    std::vector<double> prizes;
    ASSERT_TRUE(r.read_string_array(board) && r.read_int(own) && r.read_double(pool) &&
                r.read_int(winners) && r.read_double_array(prizes) && r.read_double(own_prize));
    // An ASSERT, because the checks below index up to 2000.
    ASSERT_EQ(board.size(), 2001U);
    EXPECT_EQ(prizes.size(), board.size());
    EXPECT_EQ(board[0], "Rival%201#2000000");
    EXPECT_EQ(board[999], "Rival%201000#1001000");
    EXPECT_EQ(board[1000], "Me#1000500");
    EXPECT_EQ(board[2000], "Rival%202000#1000");
    EXPECT_EQ(own, 1001);
}

TEST_F(RealtimeServerTest, OnlyAnOwnedPickaxeIsEquipped) {
    make_player("axe@example.org", "Axer");
    ASSERT_EQ(admin({"grant-pickaxe", "axe@example.org", "3"}), 0);
    auto client = login("axe@example.org", "d");
    // Run in order on one player: 5 is not owned, and 99 and -1 name no pickaxe, so each leaves 3
    // equipped and is answered with it. 0 is accepted without a grant, and 3 can be equipped again
    // after it.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{3, 3},  {5, 3}, {99, 3},
                                                           {-1, 3}, {0, 0}, {3, 3}};
    for (const auto& [asked, equipped] : cases) {
        auto frame = request(*client, Tag::AXE, number(asked), Tag::AXE);
        MessageReader r(frame.body);
        // A value no row expects, so an unread answer cannot pass.
        std::int32_t value = -7;
        ASSERT_TRUE(r.read_int(value));
        EXPECT_EQ(value, equipped) << asked;
    }
    client->send(wire(Tag::AXE));  // no number
    expect_nothing_then_pong(*client);
}

TEST_F(RealtimeServerTest, StateSurvivesARestart) {
    make_player("keep@example.org", "Keeper");
    ASSERT_EQ(admin({"grant-gems", "keep@example.org", "100"}), 0);
    {
        auto client = login("keep@example.org", "d");
        (void)request(*client, Tag::BUY, text("c2a"), Tag::BUY);
        (void)request(*client, Tag::AXE, number(0), Tag::AXE);
    }
    // The purchase was answered before this, so it must already be in the database and not only in
    // the server's memory.
    restart();
    auto client = login("keep@example.org", "d");
    EXPECT_EQ(snapshot_.c[1], 1);
    // 100 less the 25 that the first c2 costs.
    EXPECT_DOUBLE_EQ(snapshot_.gems, 75);
}

TEST_F(RealtimeServerTest, GarbageClientsAreDroppedWithoutDisturbingOthers) {
    make_player("good@example.org", "Good");
    auto good = login("good@example.org", "d");
    auto oversized = connect();
    // Only seven bytes are sent, so the server must act on the announced length and not wait for
    // the rest.
    const std::uint8_t too_long[] = {0x00, 0x10, 0x00, 0x01, 0, 0, 4};  // 1 MiB + 1
    oversized->send_raw(too_long);
    auto short_frame = connect();
    const std::uint8_t too_short[] = {0x00, 0x00, 0x00, 0x02, 0, 0};
    short_frame->send_raw(too_short);
    auto noise = connect();
    std::vector<std::uint8_t> junk(4096);
    // A fixed pattern, so a failure can be repeated. It begins 0x07, 0x8A, 0x0D, 0x90, which read
    // as a length is over 126 million, far past the limit.
    for (std::size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    noise->send_raw(junk);
    EXPECT_TRUE(oversized->closed_by_peer());
    EXPECT_TRUE(short_frame->closed_by_peer());
    EXPECT_TRUE(noise->closed_by_peer());

    // A message that is well framed but of no use is ignored and the connection kept, unlike the
    // broken frames above.
    good->send(999);                                             // unknown tag: ignored
    good->send(wire(Tag::GET_INITIAL_DATA));                     // known, unused: ignored
    good->send(wire(Tag::ADVERT_COMPLETED), text("rectaudio"));  // amount missing
    expect_nothing_then_pong(*good);
    (void)request(*good, Tag::CLICK, {}, Tag::CLICK);
}

TEST_F(RealtimeServerTest, AdvertsRaiseTheBoostAndVideosDoubleProduction) {
    make_player("ads@example.org", "Watcher");
    ASSERT_EQ(admin({"set-setting", "inactivity_seconds", "0"}), 0);  // the hour is idle
    sql("UPDATE players SET c1 = 1");
    auto client = login("ads@example.org", "d");
    const auto completed = [&](const std::string& network) {
        client->send(wire(Tag::ADVERT_COMPLETED), text_and_int(network, 1));
    };
    completed("rectaudio");
    completed("rectaudio");  // the same advert reported twice: counted once
    // Both reports must be handled at the same game time; without this wait the clock could move
    // between them.
    expect_nothing_then_pong(*client);
    clock_->advance(10);
    completed("telly");  // no such network
    completed("video");
    expect_nothing_then_pong(*client);
    // Starting a boost is not answered; only its end is announced.
    client->send(wire(Tag::VIDEO));
    expect_nothing_then_pong(*client);

    auto update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    // u18 = 4 (first audio advert of the day) + 8 (first video): +1.2 %, doubled by the video.
    EXPECT_DOUBLE_EQ(update.rate, 30 * 1.012 * 2);
    clock_->advance(kVideoBoostSeconds);
    (void)expect(*client, Tag::VIDEO);
    // The boost's end was announced first, and that frame had to be taken before asking: 30 *
    // 1.012 = 30.36, half the rate before.
    update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    EXPECT_DOUBLE_EQ(update.rate, 30 * 1.012);
    // One video earns one boost: asking again starts nothing.
    client->send(wire(Tag::VIDEO));
    update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    EXPECT_DOUBLE_EQ(update.rate, 30 * 1.012);

    // A second login is used to read the stored counters from a fresh snapshot.
    auto again = login("ads@example.org", "d");
    EXPECT_EQ(snapshot_.audio, 1);
    EXPECT_EQ(snapshot_.rect, 1);
    EXPECT_EQ(snapshot_.video, 1);
    EXPECT_EQ(snapshot_.ads_week, 3) << "the advert, the video and its boost";
    EXPECT_EQ(snapshot_.u[16], 12);  // u18
    EXPECT_FALSE(snapshot_.last_ad.empty());
    // The time of the first report, before the clock moved ten seconds: neither the repeat nor the
    // video changed it.
    EXPECT_EQ(snapshot_.last_audio.rfind("2026-03-04T10:00:00.0000000Z", 0), 0u);
}

// The boost of a second video, started while the first video's boost still runs, starts the hour
// again from its own start and counts as one of the week's adverts, as the client counts it.
TEST_F(RealtimeServerTest, AVideoBoostDuringARunningOneStartsTheHourAgainAndCounts) {
    make_player("again@example.org", "Again");
    // Zero turns the idle logout off; the clock jumps below would otherwise end the login.
    ASSERT_EQ(admin({"set-setting", "inactivity_seconds", "0"}), 0);
    sql("UPDATE players SET c1 = 1");
    auto client = login("again@example.org", "d");
    const auto watch_and_boost = [&] {
        client->send(wire(Tag::ADVERT_COMPLETED), text_and_int("video", 1));
        client->send(wire(Tag::VIDEO));
        // The boost must get its starting time before the caller moves the clock.
        expect_nothing_then_pong(*client);
    };
    watch_and_boost();
    clock_->advance(kVideoBoostSeconds / 2);
    watch_and_boost();
    // Past the first boost's hour: the second one still runs. u18 = 8 + 8 for two early videos.
    clock_->advance(kVideoBoostSeconds / 2 + 60);
    auto update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    // At this point the first boost would have been over for a minute, so the doubling can only
    // come from the second: 30 * 1.016 * 2 = 60.96.
    EXPECT_DOUBLE_EQ(update.rate, 30 * 1.016 * 2);
    // An hour after the second boost began, it ends.
    clock_->advance(kVideoBoostSeconds / 2 - 60);
    (void)expect(*client, Tag::VIDEO);
    update = read_figures(request(*client, Tag::FETCH_UPDATE, {}, Tag::UPDATE), true);
    EXPECT_DOUBLE_EQ(update.rate, 30 * 1.016);

    auto again = login("again@example.org", "d");
    EXPECT_EQ(snapshot_.video, 2);
    EXPECT_EQ(snapshot_.ads_week, 4) << "two videos and their two boosts";
}

// A repeat within five seconds is the same advert only when the same network reports it: another
// network's completion in that time is an advert of its own.
TEST_F(RealtimeServerTest, AdvertRepeatsAreRecognisedPerNetwork) {
    make_player("nets@example.org", "Nets");
    auto client = login("nets@example.org", "d");
    const auto completed = [&](const std::string& network) {
        client->send(wire(Tag::ADVERT_COMPLETED), text_and_int(network, 1));
    };
    completed("rectaudio");
    completed("sceneaudio");
    completed("rectaudio");  // repeat
    completed("iconaudio");
    expect_nothing_then_pong(*client);  // the server has read them all before the clock moves
    // The first reports were stamped at zero, so the next one comes at 4.9 seconds, inside the
    // five, and the last at 5.1, outside.
    clock_->advance(4.9);
    completed("sceneaudio");  // still a repeat
    expect_nothing_then_pong(*client);
    clock_->advance(0.2);
    completed("rectaudio");  // five seconds on: a new advert
    expect_nothing_then_pong(*client);

    auto again = login("nets@example.org", "d");
    // Two rectaudio, one sceneaudio and one iconaudio; the two repeats are in no counter.
    EXPECT_EQ(snapshot_.audio, 4);
    EXPECT_EQ(snapshot_.rect, 2);
    EXPECT_EQ(snapshot_.icon, 1);
    EXPECT_EQ(snapshot_.scene, 1);
    EXPECT_EQ(snapshot_.ads_week, 4);
}

// The advert admin command sets counters and stamps for cooldown scenarios and refuses what it
// cannot read.
TEST_F(RealtimeServerTest, AdminSetsAdvertCountersAndStamps) {
    make_player("cd@example.org", "Cooldown");
    // A stamp is given as seconds before now, and an empty value clears it.
    ASSERT_EQ(admin({"set-adverts", "cd@example.org", "audio=3", "rectaudio=2",
                     "last_audio_timestamp=ago:59", "last_ad_timestamp="}),
              0);
    EXPECT_EQ(last_admin_output_,
              "audio=3 video=0 rectaudio=2 iconaudio=0 sceneaudio=0 ads_this_week=0 u18=0 "
              "last_audio_timestamp=set last_ad_timestamp=none video_boost=none\n");
    // A boost still running for 90 s: the boost of the last video today, so that video earns
    // no other.
    ASSERT_EQ(admin({"set-adverts", "cd@example.org", "video=1", "video_boost=90"}), 0);
    // Only what was named changes, the other counters keep their values. The 90 seconds left are
    // shown rounded up to minutes.
    EXPECT_EQ(last_admin_output_,
              "audio=3 video=1 rectaudio=2 iconaudio=0 sceneaudio=0 ads_this_week=0 u18=0 "
              "last_audio_timestamp=set last_ad_timestamp=none video_boost=2min\n");
    // A negative or unreadable number, an unreadable time, an unknown name and a name without a
    // value.
    for (const char* bad : {"audio=-1", "audio=x", "last_audio_timestamp=yesterday", "gems=5",
                            "audio", "video_boost=-1", "video_boost=soon", "video_boost"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(admin({"set-adverts", "cd@example.org", bad}), 2);
    }
    EXPECT_EQ(admin({"set-adverts", "nobody@example.org", "audio=1"}), 1);

    auto client = login("cd@example.org", "d");
    EXPECT_EQ(snapshot_.audio, 3);
    EXPECT_EQ(snapshot_.rect, 2);
    // 59 seconds before the start at 10:00:00.
    EXPECT_EQ(snapshot_.last_audio, "2026-03-04T09:59:01.0000000Z");
    EXPECT_TRUE(snapshot_.last_ad.empty());
    client->send(wire(Tag::VIDEO));  // the running boost was that video's
    // One second past the boost's end. Had the request above started a boost of its own, it would
    // still be running and no VIDEO frame would come.
    clock_->advance(91);
    (void)expect(*client, Tag::VIDEO);
    ASSERT_EQ(admin({"set-adverts", "cd@example.org", "video_boost=0"}), 0);
    // The refused request did not count as an advert.
    EXPECT_NE(last_admin_output_.find("ads_this_week=0 "), std::string::npos) << last_admin_output_;
    EXPECT_NE(last_admin_output_.find("video_boost=none"), std::string::npos) << last_admin_output_;
}

TEST_F(RealtimeServerTest, IdlePlayersAreLoggedOutAndPrizesDelivered) {
    make_player("idle@example.org", "Idle");
    ASSERT_EQ(admin({"set-setting", "inactivity_seconds", "60"}), 0);
    auto client = login("idle@example.org", "d");
    ASSERT_EQ(admin({"award-nft", "idle@example.org", "essence"}), 0);
    // Arrives without a request, while the player is connected.
    auto prize = expect(*client, Tag::NFT_WINNER);
    MessageReader r(prize.body);
    std::string name;
    ASSERT_TRUE(r.read_string(name));
    EXPECT_EQ(name, "essence");

    clock_->advance(30);
    expect_nothing_then_pong(*client);  // a ping keeps the connection, not the player, active
    // 61 seconds since the login but only 31 since the ping: the logout comes only if the ping did
    // not count as activity.
    clock_->advance(31);
    (void)expect(*client, Tag::INACTIVITY_DISCONNECT);
    client->send(wire(Tag::CLICK));
    // The login is gone but the connection is still open, as the new login on it shows.
    EXPECT_FALSE(client->receive(kQuiet).has_value());
    (void)request(*client, Tag::SET_NAME, login_body("idle@example.org", kVersion, "d"),
                  Tag::PLAYER_DATA);
}

TEST_F(RealtimeServerTest, DeletingTheAccountAnswersAndForgetsIt) {
    make_player("gone@example.org", "Gone");
    auto client = login("gone@example.org", "d");
    // Without this the request below would go unanswered.
    open_deletion_window("gone@example.org");
    (void)request(*client, Tag::DELETE_ACCOUNT, {}, Tag::DELETE_ACCOUNT);
    client->send(wire(Tag::CLICK));
    client->send(wire(Tag::SET_NAME), login_body("gone@example.org", kVersion, "d"));
    // Covers both messages: the connection has lost its login, and the account can no longer be
    // logged in to.
    EXPECT_FALSE(client->receive(kQuiet).has_value());
    {
        std::scoped_lock lock(db_->mutex());
        EXPECT_FALSE(storage::find_account_by_email(*db_, "gone@example.org").has_value());
    }
    // Deleting an account does not free its device for another account this season.
    make_player("next@example.org", "Next");
    (void)request(*client, Tag::SET_NAME, login_body("next@example.org", kVersion, "d"),
                  Tag::DEVICE_ID);
    // The claim on the device belongs to the season, so the same login now succeeds.
    ASSERT_EQ(admin({"end-season"}), 0);
    (void)request(*client, Tag::SET_NAME, login_body("next@example.org", kVersion, "d"),
                  Tag::PLAYER_DATA);
}

TEST_F(RealtimeServerTest, ALoginMustComeFromTheSessionsAddressAndDevice) {
    make_player("own@example.org", "Own");
    // Another peer address: refused, even with the right e-mail and device.
    TestClient stranger(server_->port(), "127.0.0.2");
    ASSERT_TRUE(stranger.connected());
    // Both ways of logging in must make the same check, or the reconnect would get round it.
    for (const Tag tag : {Tag::SET_NAME, Tag::RECONNECT_ME}) {
        stranger.send(wire(tag), login_body("own@example.org", kVersion, "phone"));
    }
    EXPECT_FALSE(stranger.receive(kQuiet).has_value());
    // The first accepted login binds the device; another device is refused from then on.
    auto player = login("own@example.org", "phone");
    auto other = connect();
    for (const Tag tag : {Tag::SET_NAME, Tag::RECONNECT_ME}) {
        other->send(wire(tag), login_body("own@example.org", kVersion, "tablet"));
    }
    EXPECT_FALSE(other->receive(kQuiet).has_value());
    (void)request(*player, Tag::CLICK, {}, Tag::CLICK);
    // Until the next web login, which the tablet then binds.
    ASSERT_EQ(admin({"make-session", "own@example.org"}), 0);
    (void)request(*other, Tag::SET_NAME, login_body("own@example.org", kVersion, "tablet"),
                  Tag::PLAYER_DATA);
}

TEST_F(RealtimeServerTest, UseKeepsASessionAliveAndDisuseEndsIt) {
    make_player("idle@example.org", "Idle");
    auto first = login("idle@example.org", "d");
    // Each login uses the session: twenty-three hours apart, they outlast the first day.
    std::vector<std::unique_ptr<TestClient>> later;
    // The second round is 46 hours after the session was made, so it passes only if the first one
    // extended it.
    for (int k = 0; k < 2; ++k) {
        clock_->advance(23 * 3600.0);
        later.push_back(connect());
        later.back()->send(wire(Tag::RECONNECT_ME), login_body("idle@example.org", kVersion, "d"));
        expect_nothing_then_pong(*later.back());  // answered: logged in
    }
    // A day without any use: the session has expired.
    clock_->advance(24 * 3600.0);
    // A new connection, so that only the session can decide and no login still in force helps.
    auto late = connect();
    late->send(wire(Tag::SET_NAME), login_body("idle@example.org", kVersion, "d"));
    EXPECT_FALSE(late->receive(kQuiet).has_value());
}

TEST_F(RealtimeServerTest, ALoginWaitingForTheDatabaseHoldsUpNoOtherConnection) {
    // One thread serves every connection; the database is busy elsewhere (a long batch, another
    // process's lock) while one player logs in and another plays on.
    config_.realtime_threads = 1;
    // The number of threads is read when the server is built.
    restart();
    make_player("plays@example.org", "Plays");
    make_player("waits@example.org", "Waits");
    auto playing = login("plays@example.org", "d1");
    auto waiting = connect();
    {
        // The test's own thread holds the mutex, so everything in the server that needs the
        // database waits until the end of this block. Nothing in the block may call admin() or
        // sql().
        std::unique_lock busy(db_->mutex());
        // Sweeps come due every 20 ms: one is surely waiting for the database too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waiting->send(wire(Tag::SET_NAME), login_body("waits@example.org", kVersion, "d2"));
        // Long enough for the login to be under way and for several sweeps to come due.
        EXPECT_FALSE(waiting->receive(kQuiet).has_value());
        auto arriving = std::make_unique<TestClient>(server_->port());
        EXPECT_TRUE(arriving->client_id().has_value()) << "no handshake while a login waits";
        playing->send(wire(Tag::PING_SERVER));
        auto pong = playing->receive(std::chrono::milliseconds(1000));
        // With a single thread this answer can come only if the waiting login does not occupy it.
        EXPECT_TRUE(pong && pong->tag == wire(Tag::PING_SERVER)) << "no answer while a login waits";
    }
    // Once the database is free the login goes on.
    expect(*waiting, Tag::PLAYER_DATA);
}

TEST_F(RealtimeServerTest, DeletionNeedsAFreshPasswordCheck) {
    make_player("keep@example.org", "Keep");
    auto client = login("keep@example.org", "d");
    client->send(wire(Tag::DELETE_ACCOUNT));
    // The refusal is silent and leaves the player logged in.
    expect_nothing_then_pong(*client);
    // A check more than two minutes old opens nothing either.
    open_deletion_window("keep@example.org");
    // One second past the two minutes allowed.
    clock_->advance(121);
    client->send(wire(Tag::DELETE_ACCOUNT));
    expect_nothing_then_pong(*client);
    {
        std::scoped_lock lock(db_->mutex());
        EXPECT_TRUE(storage::find_account_by_email(*db_, "keep@example.org").has_value());
    }
    // A new check opens a new window even after one has run out; 60 seconds later it is still
    // open.
    open_deletion_window("keep@example.org");
    clock_->advance(60);
    (void)request(*client, Tag::DELETE_ACCOUNT, {}, Tag::DELETE_ACCOUNT);
}

}  // namespace
}  // namespace devserver::realtime
