/*
 * Drives NetworkingManager over real loopback TCP, from connecting through to the fields and flags
 * its messages change in Data::player and Library. A test usually starts a scripted server first
 * and takes the manager afterwards, because the server's port has to be in the settings before the
 * client connects. The server thread plays its script while the test thread steps the engine, and
 * signals between the two fix the order of events. Messages take effect during engine steps, so
 * results are polled with step_until before they are checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "FakeLink.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "platform/Services.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"
#include "support/LoopbackServer.h"

namespace game::testing {
namespace {

using namespace std::chrono_literals;
using namespace platform::testing;
using platform::realtime::MessageWriter;

// The real realtime client against a server inside the test.
class Connection : public ::testing::Test {
  protected:
    Connection() {
        // Data is static and outlives any one test's engine, so the record starts over here;
        // otherwise values from an earlier test would leak into the comparisons.
        Data::reset(platform::UtcTime{});
        services.settings = &settings;
        services.device = &device;
        services.realtime_handshake_wait = 2s;
        engine.set_services(services);
        library = &engine.create_object("Library").add_component<Library>();
        engine.step();
    }

    NetworkingManager& manager_for(std::uint16_t port) {
        settings.realtime.host = "127.0.0.1";
        settings.realtime.port = port;
        NetworkingManager* manager = NetworkingManager::Instance(engine);
        // EXPECT is used because a fatal ASSERT needs a function that returns void, and this one
        // returns a reference.
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // The game server: each connection hears the handshake that gives the client the id
    // index + 1, then the script.
    void serve(LoopbackServer::Script script, int connections = 1) {
        // The script moves into the closure, which the server keeps, so it lives as long as the
        // server thread that runs it. With two connections, index 0 gets id 1 and index 1 gets id
        // 2.
        server.emplace(
            [script = std::move(script)](asio::ip::tcp::socket& socket, int index) {
                send_bytes(socket, platform::realtime::encode_handshake(
                                       static_cast<std::uint16_t>(index + 1)));
                script(socket, index);
            },
            connections);
    }

    // Runs frames until the condition holds on the main thread (false after kPatience).
    bool step_until(const std::function<bool()>& condition) {
        // Each poll moves the manual clock by 0.002 and runs one frame. Without the frames, a
        // message that has already arrived would stay queued and the condition would not come
        // true.
        return eventually(condition, [this] {
            clock.advance(0.002);
            engine.step();
        });
    }

    // The server and what its thread touches outlive the engine: the client (owned by the engine's
    // "Library") closes first, so the server's reads end.
    Signal first;
    Signal second;
    // Filled on the server thread and read by the test thread without a lock, so a test must first
    // see the signal raised after the fill.
    std::vector<platform::realtime::Frame> received;
    std::optional<LoopbackServer> server;

    // Declared before the engine, whose initializer below takes it.
    platform::ManualClock clock;
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = ::testing::TempDir()}};
    platform::settings::Settings settings;
    FakeDevice device;
    platform::Services services;
    Library* library = nullptr;
};

// The AXE handler stores this one value in Data::player.p_active, which makes the message a handy
// end marker: once the value shows up, whatever was sent earlier on the connection has been
// handled.
Bytes axe_body(std::int32_t axe) {
    MessageWriter w;
    return w.write_int(axe).take();
}

// Guards against a handler that is registered again on each Connect. The server drops the first
// connection, the second Connect opens another, and the third finds it open, so three
// registrations could pile up if Connect added one every time.
TEST_F(Connection, ThreeConnectsThenOneMessageRunTheHandlerOnce) {
    Signal& drop_first = first;
    Signal& send_messages = second;
    serve(
        [&drop_first, &send_messages](asio::ip::tcp::socket& socket, int index) {
            if (index == 0) {
                (void)drop_first.raised();
                socket.close();
                return;
            }
            (void)send_messages.raised();
            MessageWriter w;
            send_message(socket, 4,
                         w.write_double(77).write_double(1).write_int(2).write_int(3).take());
            // The next message proves that every copy of the first one was handed over.
            send_message(socket, 34, axe_body(5));
            // Reading on until the client closes keeps the connection up while the test checks its
            // results.
            FrameSource(socket).drain();
        },
        2);
    NetworkingManager& manager = manager_for(server->port());

    ASSERT_TRUE(manager.Connect());
    drop_first.raise();
    // The client has to notice the drop first; a Connect made before that could still take the old
    // connection for a live one and open nothing.
    ASSERT_TRUE(step_until([&] { return !manager.IsConnected(); }));
    ASSERT_TRUE(manager.Connect());  // a new connection on the same client
    ASSERT_TRUE(manager.Connect());  // already connected
    // Released only after the last Connect, so that a surplus registration would already be in
    // place when the messages arrive.
    send_messages.raise();

    ASSERT_TRUE(step_until([&] { return Data::player.p_active == 5; }));
    // One CLICK and one AXE make two; a second registration would count them again.
    EXPECT_EQ(manager.messages_handled(), 2u);
    EXPECT_EQ(Data::player.gems, 77);
    EXPECT_TRUE(library->update_received);
    EXPECT_TRUE(library->axe_updated);
}

TEST_F(Connection, IgnoredAndShortMessagesLeaveTheConnectionUsable) {
    Signal& send_messages = first;
    Signal& frames_read = second;
    serve([this, &send_messages, &frames_read](asio::ip::tcp::socket& socket, int) {
        (void)send_messages.raised();
        MessageWriter w;
        const Bytes click_like =
            w.write_double(500).write_double(60).write_int(9).write_int(3).take();
        // The body is a complete CLICK, so a tag wrongly sent to that handler would show up as
        // changed gems or rate.
        for (std::uint16_t tag : {1, 7, 33}) {
            send_message(socket, tag, click_like);
        }
        // The body has 8 + 8 + 4 + 4 = 24 bytes and 23 are sent, which cuts only the last int,
        // per_click.
        send_message(socket, 4, Bytes(click_like.begin(), click_like.end() - 1));
        send_message(socket, 34, axe_body(9));
        received = FrameSource(socket).take(2);
        // With fewer than two frames the signal stays down, and the test fails at its wait instead
        // of reading an incomplete vector.
        if (received.size() == 2) {
            frames_read.raise();
        }
    });
    NetworkingManager& manager = manager_for(server->port());
    ASSERT_TRUE(manager.Connect());
    // Copied before the server may send, so the later comparison covers the whole record,
    // including fields no message should touch.
    Player expected = Data::player;
    send_messages.raise();

    ASSERT_TRUE(step_until([&] { return Data::player.p_active == 9; }));
    expected.p_active = 9;
    expected.gems = 500;  // the short CLICK body stored what it held before the cut
    expected.rate = 60;
    expected.clicks_remaining = 9;
    EXPECT_TRUE(Data::player == expected);
    EXPECT_FALSE(library->update_received);
    EXPECT_FALSE(library->characters_updated);
    // Three ignored tags, the short CLICK and the AXE: a message counts as handled even when
    // nothing is stored from it.
    EXPECT_EQ(manager.messages_handled(), 5u);

    device.unique = "dev";
    manager.GetInitialData("abc");
    manager.ping_server();
    ASSERT_TRUE(frames_read.raised());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].flags, 0);
    EXPECT_EQ(received[0].tag, 0);
    EXPECT_EQ(received[0].body,
              concat({text_bytes("abc"), text_bytes("1.0.0"), text_bytes("dev")}));
    EXPECT_EQ(received[1].tag, 32);
    EXPECT_TRUE(received[1].body.empty());
}

TEST_F(Connection, AMessageRightAfterTheHandshakeReachesTheHandler) {
    // The server speaks first, in the same burst as the handshake: the handler must already be
    // registered when the connection comes up.
    serve([](asio::ip::tcp::socket& socket, int) {
        // No signal holds this back, unlike in the other scripts, because the lack of a pause is
        // what the test is about.
        send_message(socket, 34, axe_body(6));
        FrameSource(socket).drain();
    });
    NetworkingManager& manager = manager_for(server->port());
    ASSERT_TRUE(manager.Connect());
    ASSERT_TRUE(step_until([&] { return library->axe_updated; }));
    EXPECT_EQ(Data::player.p_active, 6);
    EXPECT_EQ(manager.messages_handled(), 1u);
}

// After bad input the client closes the connection by itself, and the next request opens a new one
// without an explicit Connect.
TEST_F(Connection, AGarbageFrameLengthInterruptsAndTheNextRequestReconnects) {
    Signal& frames_read = first;
    Signal& send_garbage = second;
    serve(
        [this, &frames_read, &send_garbage](asio::ip::tcp::socket& socket, int index) {
            FrameSource frames(socket);
            if (index == 0) {
                (void)send_garbage.raised();
                send_bytes(socket, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 4});
                frames.drain();  // until the client gives the connection up
                return;
            }
            received = frames.take(2);
            if (received.size() < 2) {
                return;
            }
            frames_read.raise();
            frames.drain();
        },
        2);
    NetworkingManager& manager = manager_for(server->port());
    ASSERT_TRUE(manager.Connect());
    send_garbage.raise();
    ASSERT_TRUE(step_until([&] { return !manager.IsConnected(); }));
    EXPECT_EQ(manager.ConnectionState(), platform::realtime::ConnectionState::Interrupted);
    EXPECT_EQ(manager.messages_handled(), 0u);

    // Set before buy, because reconnecting sends the email and the device identifier ahead of the
    // purchase.
    library->strings["email"] = "me@x";
    device.unique = "dev";
    manager.buy("c1a");
    // True without an engine step in between, so buy reconnects before it returns.
    EXPECT_TRUE(manager.IsConnected());
    ASSERT_TRUE(frames_read.raised());
    ASSERT_EQ(received.size(), 2u);
    // The order matters: the frame with tag 30 introduces the player on the new connection, and
    // only then does tag 6 carry the item.
    EXPECT_EQ(received[0].tag, 30);
    EXPECT_EQ(received[0].body,
              concat({text_bytes("me@x"), text_bytes("1.0.0"), text_bytes("dev")}));
    EXPECT_EQ(received[1].tag, 6);
    EXPECT_EQ(received[1].body, text_bytes("c1a"));
}

TEST_F(Connection, NoHandshakeWithinTheWaitMeansNotConnectedWithoutAnError) {
    Signal& gave_up = first;
    // Built directly instead of through serve, which would send the handshake.
    server.emplace(
        [&gave_up](asio::ip::tcp::socket& socket, int index) {
            FrameSource(socket).drain();  // the client closes once its wait is over
            // DeleteAccount below causes a second connection that ends the same way; only the
            // first close is signalled.
            if (index == 0) {
                gave_up.raise();
            }
        },
        2);
    // Two attempts wait in full here, so this brings about 4 s of waiting down to about 0.2 s.
    services.realtime_handshake_wait = 100ms;
    auto& error_text = engine.create_object("error_text").add_component<platform::Text>();
    NetworkingManager& manager = manager_for(server->port());

    EXPECT_FALSE(manager.Connect());
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_TRUE(gave_up.raised());
    EXPECT_EQ(error_text.text, "");

    // A second attempt meets the same silence; the deletion reports that it was not sent.
    EXPECT_FALSE(manager.DeleteAccount());
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(library->INACTIVITY_DISCONNECT);
}

TEST_F(Connection, NoServerMeansNoConnectionAndDeleteAccountReportsItWasNotSent) {
    std::uint16_t closed_port = 0;
    {
        asio::io_context context;
        // Port 0 lets the system choose a free port. Leaving the block closes the acceptor, so the
        // number then belongs to a port where nothing listens.
        asio::ip::tcp::acceptor probe(context,
                                      asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        closed_port = probe.local_endpoint().port();
    }
    NetworkingManager& manager = manager_for(closed_port);
    EXPECT_FALSE(manager.Connect());
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(manager.DeleteAccount());
    EXPECT_FALSE(library->INACTIVITY_DISCONNECT);
}

}  // namespace
}  // namespace game::testing
