/*
 * Drives a NetworkingManager over a fake link and checks the tag and body bytes of what it writes,
 * then how it acts when the link is down. The tests script the link by filling outcomes, make a
 * request, and read back sent, connect_calls and the connection state. Outcomes must be set before
 * the request, because a request on a dead link may try to connect inside the call itself. Retries
 * run on game time, so those tests step the clock and the engine together. The tables share one
 * fixture across their rows, so each loop resets whatever the previous row left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ManagerFixture.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

using Outcome = FakeLink::Outcome;

// One row of the table: send is called on a connected manager, and the message it writes must
// carry exactly this tag and these body bytes. An empty body means the tag goes out alone.
struct RequestCase {
    const char* name;
    std::function<void(NetworkingManager&)> send;
    std::uint16_t tag;
    Bytes body;
};

// Adds nothing to the fixture; it gives these tests their own suite name. The framework builds a
// new fixture for each test, so state carries over between rows but not between tests.
class Requests : public ManagerFixture {};

TEST_F(Requests, EveryRequestWritesItsTagAndBody) {
    library->strings["email"] = "me@x";
    device.unique = "dev";
    // The two login requests, tags 0 and 30, both end with these two texts, so the expected tail
    // is built once. The second text is the device identifier set just above.
    const Bytes login_tail = concat({text_bytes("1.0.0"), text_bytes("dev")});
    // The first row spells a text out byte by byte: "abc" is a four-byte length of 6, then 00 61
    // 00 62 00 63, so the length counts bytes and not characters. Integers take four bytes with
    // the highest first: 7 is 00 00 00 07, and -2 is FF FF FF FE in two's complement.
    const RequestCase cases[] = {
        {"GetInitialData", [](auto& m) { m.GetInitialData("abc"); }, 0,
         concat({{0, 0, 0, 6, 0x61, 0, 0x62, 0, 0x63, 0}, login_tail})},
        {"back_to_logging_in", [](auto& m) { m.back_to_logging_in(); }, 30,
         concat({text_bytes("me@x"), login_tail})},
        {"click", [](auto& m) { m.click(); }, 4, {}},
        {"buy", [](auto& m) { m.buy("c1a"); }, 6, text_bytes("c1a")},
        {"buyAll", [](auto& m) { m.buyAll("c1c", 7); }, 33,
         concat({text_bytes("c1c"), {0, 0, 0, 7}})},
        {"advert_start", [](auto& m) { m.advert_start(); }, 7, {}},
        {"advert_stop", [](auto& m) { m.advert_stop(); }, 8, {}},
        {"advert_completed", [](auto& m) { m.advert_completed("rectaudio", 1); }, 12,
         concat({text_bytes("rectaudio"), {0, 0, 0, 1}})},
        {"advert_completed_video", [](auto& m) { m.advert_completed_video(); }, 23, {}},
        {"video_watched", [](auto& m) { m.video_watched(); }, 9, {}},
        {"fetch_rankings", [](auto& m) { m.fetch_rankings(); }, 10, {}},
        {"fetch_previous_rankings", [](auto& m) { m.fetch_previous_rankings(); }, 26, {}},
        {"DeleteAccount", [](auto& m) { m.DeleteAccount(); }, 11, {}},
        {"pause", [](auto& m) { m.pause(); }, 13, {}},
        {"unpause", [](auto& m) { m.unpause(); }, 14, {}},
        {"maintenance", [](auto& m) { m.maintenance(); }, 16, {}},
        {"track_click", [](auto& m) { m.track_click(); }, 17, {}},
        {"fetch_update", [](auto& m) { m.fetch_update(); }, 20, {}},
        {"ratic", [](auto& m) { m.ratic(); }, 19, {}},
        {"boost_on", [](auto& m) { m.boost_on(); }, 21, {}},
        {"boost_off", [](auto& m) { m.boost_off(); }, 22, {}},
        {"videos_on", [](auto& m) { m.videos_on(); }, 24, {}},
        {"videos_off", [](auto& m) { m.videos_off(); }, 25, {}},
        {"fetch_enj_balance", [](auto& m) { m.fetch_enj_balance(); }, 29, {}},
        {"buyBoost", [](auto& m) { m.buyBoost(-2); }, 28, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"ping_server", [](auto& m) { m.ping_server(); }, 32, {}},
        {"axe", [](auto& m) { m.axe(27); }, 34, {0, 0, 0, 27}},
    };
    // The link must be up before the loop: on a dead one some requests are dropped and others put
    // a login message in front, which would break the count of one message per row.
    connect();
    for (const auto& c : cases) {
        link->sent.clear();
        c.send(*manager);
        // An assertion and not an expectation, because indexing sent[0] below would read past the
        // end if nothing was written.
        ASSERT_EQ(link->sent.size(), 1u) << c.name;
        EXPECT_EQ(link->sent[0].first, c.tag) << c.name;
        EXPECT_EQ(link->sent[0].second, c.body) << c.name;
    }
    // Still the single connection made before the loop, so no request reconnects over a live link.
    EXPECT_EQ(link->connect_calls, 1);
}

// The identifier is the device's own unless that reads "n/a"; then it is the MD5 of the Android
// setting in hex. If the setting cannot be read, the text of the error is sent in its place.
TEST_F(Requests, DeviceIdFallsBackToTheDigestOfAndroidId) {
    struct Case {
        const char* name;
        std::string unique;
        // A result and not a plain string, so that a row can also hold a failed read.
        platform::Result<std::string> android;
        std::string expected;
    };
    using std::string_literals::operator""s;
    const Case cases[] = {
        {"unique identifier", "dev-42", "abc"s, "dev-42"},
        // 90 01 50 …: the byte 01 keeps its leading zero.
        {"n/a: digest", "n/a", "abc"s, "900150983cd24fb0d6963f7d28e17f72"},
        {"n/a: empty setting", "n/a", ""s, "d41d8cd98f00b204e9800998ecf8427e"},
        {"n/a: digest of UTF-8", "n/a", "\xC3\xA9"s, "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"n/a: setting unreadable", "n/a", platform::fail("no android_id"), "no android_id"},
    };
    connect();
    for (const auto& c : cases) {
        // The device changes after the connection is made and each request must show the new
        // value, so the identifier is worked out per request and not kept from the first one.
        device.unique = c.unique;
        device.android = c.android;
        link->sent.clear();
        manager->GetInitialData("e");
        ASSERT_EQ(link->sent.size(), 1u) << c.name;
        EXPECT_EQ(link->sent[0].second,
                  concat({text_bytes("e"), text_bytes("1.0.0"), text_bytes(c.expected)}))
            << c.name;
    }
}

// Needs no fixture, since md5_hex is called without a manager. Sixteen digest bytes at two digits
// each make 32; a byte below 10 hex printed without its zero would shorten the text.
TEST(DeviceId, DigestIsAlways32LowercaseHexDigits) {
    for (std::string_view input : {"", "a", "abc", "android", "0123456789abcdef"}) {
        const auto hex = NetworkingManager::md5_hex(input);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size(), 32u);
        EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos) << *hex;
    }
}

// One row for a dead link: outcome is what an attempt would meet if one is made, connects is how
// many attempts are expected, and tags lists the messages in the order they must be written.
struct ReconnectCase {
    const char* name;
    std::function<void(NetworkingManager&)> send;
    Outcome outcome;
    int connects;
    std::vector<std::uint16_t> tags;
    bool logged_out;
};

// A request either gives up at once or makes one attempt. When that succeeds, a login message goes
// first: buy gives 30 then 6, while fetch_enj_balance gives 0 then 29. When it fails, nothing is
// written.
TEST_F(Requests, ReconnectRulesWhenDisconnected) {
    const ReconnectCase cases[] = {
        {"click never reconnects", [](auto& m) { m.click(); }, Outcome::Connects, 0, {}, false},
        {"ping never reconnects",
         [](auto& m) { m.ping_server(); },
         Outcome::Connects,
         0,
         {},
         false},
        {"initial data never reconnects",
         [](auto& m) { m.GetInitialData("e"); },
         Outcome::Connects,
         0,
         {},
         false},
        {"buy reconnects and logs back in",
         [](auto& m) { m.buy("c1a"); },
         Outcome::Connects,
         1,
         {30, 6},
         false},
        {"buy dropped when the server is away",
         [](auto& m) { m.buy("c1a"); },
         Outcome::Refused,
         1,
         {},
         false},
        {"axe dropped without a handshake",
         [](auto& m) { m.axe(3); },
         Outcome::NoHandshake,
         1,
         {},
         false},
        {"enj balance asks for the initial data",
         [](auto& m) { m.fetch_enj_balance(); },
         Outcome::Connects,
         1,
         {0, 29},
         false},
        {"delete account reconnects",
         [](auto& m) { EXPECT_TRUE(m.DeleteAccount()); },
         Outcome::Connects,
         1,
         {30, 11},
         false},
        // The screen says the account was not deleted; the player is not sent away.
        {"delete account without a server sends nothing and stays",
         [](auto& m) { EXPECT_FALSE(m.DeleteAccount()); },
         Outcome::Refused,
         1,
         {},
         false},
    };
    for (const auto& c : cases) {
        link->current = platform::realtime::ConnectionState::Disconnected;
        // Replaces the whole script, so an outcome left unused by a row that never connects cannot
        // be taken by the next row.
        link->outcomes = {c.outcome};
        link->connect_calls = 0;
        link->sent.clear();
        library->INACTIVITY_DISCONNECT = false;
        c.send(*manager);
        EXPECT_EQ(link->connect_calls, c.connects) << c.name;
        EXPECT_EQ(link->sent_tags(), c.tags) << c.name;
        // Every row expects false here: neither a dropped request nor a failed attempt may raise
        // the flag.
        EXPECT_EQ(library->INACTIVITY_DISCONNECT, c.logged_out) << c.name;
    }
}

// Steps whole seconds of game time in quarter-second frames (a frame counts at most a third of
// a second of game time).
void run_seconds(platform::ManualClock& clock, platform::Engine& engine, int seconds) {
    // Two seconds are eight frames. A quarter has an exact binary form, so the steps add up to
    // whole seconds without drift.
    for (int i = 0; i < 4 * seconds; ++i) {
        clock.advance(0.25);
        engine.step();
    }
}

int count_of(const FakeLink& link, std::uint16_t tag) {
    int n = 0;
    for (auto t : link.sent_tags()) {
        n += t == tag ? 1 : 0;
    }
    return n;
}

TEST_F(Requests, AdvertCompletedAfterASuccessfulReconnectIsSentOnce) {
    link->outcomes = {Outcome::Connects};
    manager->advert_completed("video", 1);
    EXPECT_EQ(link->sent_tags(), (std::vector<std::uint16_t>{30, 12}));
    // Three more seconds would expose a retry left behind by the call that already sent the
    // message.
    run_seconds(clock, engine, 3);
    EXPECT_EQ(count_of(*link, 12), 1);
    EXPECT_EQ(manager->pending_advert_completions(), 0);
}

TEST_F(Requests, AdvertCompletedWaitsForAConnectionAndIsThenSentOnce) {
    // The call itself uses up the first outcome; the retries take the other three in order, one
    // for each second.
    link->outcomes = {Outcome::Refused, Outcome::NoHandshake, Outcome::Refused, Outcome::Connects};
    manager->advert_completed("iconaudio", 1);
    EXPECT_TRUE(link->sent.empty());
    EXPECT_EQ(manager->pending_advert_completions(), 1);

    run_seconds(clock, engine, 2);  // two more failed attempts, one a second
    EXPECT_EQ(link->connect_calls, 3);
    EXPECT_TRUE(link->sent.empty());

    run_seconds(clock, engine, 1);  // the fourth attempt connects
    EXPECT_EQ(link->connect_calls, 4);
    ASSERT_EQ(link->sent_tags(), (std::vector<std::uint16_t>{30, 12}));
    // Index 0 is the login message, so the completion is at 1, with its text and number intact
    // after the wait.
    EXPECT_EQ(link->sent[1].second, concat({text_bytes("iconaudio"), {0, 0, 0, 1}}));

    run_seconds(clock, engine, 3);
    EXPECT_EQ(count_of(*link, 12), 1);
    EXPECT_EQ(link->connect_calls, 4);
    EXPECT_EQ(manager->pending_advert_completions(), 0);
}

TEST_F(Requests, AdvertCompletedWaitingWhenAnotherRequestReconnects) {
    // The completion meets the refusal and buy takes the successful attempt. The waiting message
    // then finds an open link and follows as 12 without a third attempt.
    link->outcomes = {Outcome::Refused, Outcome::Connects};
    manager->advert_completed("sceneaudio", 1);
    manager->buy("u2a");  // reconnects on its own
    run_seconds(clock, engine, 1);
    EXPECT_EQ(link->sent_tags(), (std::vector<std::uint16_t>{30, 6, 12}));
    EXPECT_EQ(link->connect_calls, 2);
}

TEST_F(Requests, ConnectReportsAndRegistersItsHandlerOnce) {
    auto& error_object = engine.create_object("error_text");
    auto& error_text = error_object.add_component<platform::Text>();

    link->outcomes = {Outcome::Refused};
    EXPECT_FALSE(manager->Connect());
    link->outcomes = {Outcome::NoHandshake};
    EXPECT_FALSE(manager->Connect());
    // Neither failed attempt writes to the text; only the states checked further down do.
    EXPECT_EQ(error_text.text, "");

    link->outcomes = {Outcome::Connects};
    EXPECT_TRUE(manager->Connect());
    EXPECT_EQ(link->last_host, "127.0.0.9");
    EXPECT_EQ(link->last_port, 7780);
    // On a live link this returns true without a new attempt, so the count stays at three:
    // refused, no handshake, connected.
    EXPECT_TRUE(manager->Connect());
    EXPECT_EQ(error_text.text, "already connected");
    EXPECT_EQ(link->connect_calls, 3);

    // An interrupted link is connected afresh, which is the fourth attempt, yet the handler must
    // not be subscribed again or each message would be handled twice.
    link->current = platform::realtime::ConnectionState::Interrupted;
    link->outcomes = {Outcome::Connects};
    EXPECT_TRUE(manager->Connect());
    EXPECT_EQ(link->subscriptions(), 1u);

    // An attempt already under way is reported as false and is not doubled, so the count stays at
    // four.
    link->current = platform::realtime::ConnectionState::Connecting;
    EXPECT_FALSE(manager->Connect());
    EXPECT_EQ(error_text.text, "connecting");
    EXPECT_EQ(link->connect_calls, 4);
}

TEST_F(Requests, InstanceIsTheOneManagerOnTheLibrary) {
    EXPECT_EQ(NetworkingManager::Instance(engine), manager);
    EXPECT_EQ(&manager->game_object(), &library->game_object());
    EXPECT_TRUE(manager->playersOnline.empty());
}

TEST(NetworkingManagerInstance, AbsentWithoutALibrary) {
    platform::ManualClock clock;
    // The leading colons are needed: inside game::testing a plain testing would name the enclosing
    // namespace and not the framework's.
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = ::testing::TempDir()}};
    EXPECT_EQ(NetworkingManager::Instance(engine), nullptr);
}

}  // namespace
}  // namespace game::testing
