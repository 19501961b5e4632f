/*
 * Runs a RealtimeClient against scripted servers over loopback TCP and checks connecting, framing,
 * delivery, sending and closing. A lambda given to LoopbackServer plays the server's side of a
 * connection, typically a handshake, some frames and then a wait for the client to close, while
 * the test body drives the client from its own thread. Messages come back through subscribed
 * handlers, often into an Inbox, whose mutex lets the test read what the network thread stored.
 * Because two or more threads take part, the tests order steps with Signal, futures and polling by
 * eventually() instead of assuming that an effect is already visible.
 */
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/realtime/RealtimeClient.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

namespace platform::realtime {
namespace {

using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using namespace platform::testing;

// Long enough for a loopback exchange, yet short enough that a test which lets the handshake wait
// run out stays quick.
constexpr auto kShortHandshakeWait = 200ms;

// What the game's handler saw, filled on the client's network thread.
class Inbox {
  public:
    // The returned closure keeps a pointer to this Inbox, so two handlers taken from one Inbox
    // fill the same list.
    MessageHandler handler() {
        return [this](std::uint16_t tag, std::span<const std::uint8_t> body) {
            std::lock_guard lock(mutex_);
            // The body is copied out of the span, so the stored message does not depend on the
            // client's buffer after the handler returns.
            messages_.emplace_back(tag, Bytes(body.begin(), body.end()));
            changed_.notify_all();
        };
    }

    // True once at least n messages arrived (false after kPatience).
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        // The predicate is tested under the lock before any sleep, so messages that came before
        // the call count at once, and a spurious wake-up goes back to waiting.
        return changed_.wait_for(lock, kPatience, [&] { return messages_.size() >= n; });
    }

    // Returns a copy taken under the lock, so the caller can look through it while the network
    // thread goes on appending.
    std::vector<std::pair<std::uint16_t, Bytes>> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    std::vector<std::uint16_t> tags() {
        std::vector<std::uint16_t> out;
        // Works on the copy from messages() and takes no lock itself: std::mutex is not recursive,
        // so locking here as well would deadlock.
        for (const auto& m : messages()) {
            out.push_back(m.first);
        }
        return out;
    }

  private:
    // Guards messages_, and is the mutex that changed_ waits with.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint16_t, Bytes>> messages_;
};

TEST(RealtimeClient, HandshakeConnectsAndGivesTheClientId) {
    LoopbackServer server([](tcp::socket& s, int) {
        // The two bytes of the id differ, so a swapped byte order would show: 0x0102 is 258,
        // swapped it would be 0x0201, or 513.
        send_bytes(s, encode_handshake(0x0102));
        // Keeps the server's end open until the client closes; returning here at once could end
        // the connection while the test still checks it.
        wait_for_eof(s);
    });
    // 25 times 200 ms gives a wait of 5 seconds, so a slow machine does not miss the handshake.
    RealtimeClient client(kShortHandshakeWait * 25);
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.state(), ConnectionState::Connected);
    EXPECT_EQ(client.client_id(), 0x0102);
    // Already connected: a second call returns at once and keeps the connection.
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    EXPECT_TRUE(client.is_connected());
}

TEST(RealtimeClient, NoHandshakeWithinTheWaitClosesAndReturnsWithoutError) {
    // Declared before the server whose script uses it, so it is destroyed after the server.
    Signal closed_by_client;
    LoopbackServer server([&](tcp::socket& s, int) {
        send_message(s, 3, {1, 2});  // a game message is no handshake
        wait_for_eof(s);
        closed_by_client.raise();
    });
    RealtimeClient client(kShortHandshakeWait);
    Inbox inbox;
    client.subscribe(inbox.handler());
    // A server that stays silent is no error to connect(): ok() says only that the socket could be
    // opened, and callers must ask is_connected() to learn whether a session exists.
    EXPECT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    EXPECT_FALSE(client.is_connected());
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    // The server sees the end of the stream only if the client really closed its socket, so this
    // checks more than the client's own state.
    EXPECT_TRUE(closed_by_client.raised());
    // Message 3 did arrive, but before any handshake, so it must not reach the handler.
    EXPECT_TRUE(inbox.messages().empty());
}

TEST(RealtimeClient, PeerClosingBeforeTheHandshakeEndsTheAttemptWithoutError) {
    LoopbackServer server([](tcp::socket& s, int) { s.close(); });
    RealtimeClient client(kPatience);
    // The peer's close ends the attempt with the same result as a wait that runs out: ok() without
    // a connection.
    EXPECT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    EXPECT_FALSE(client.is_connected());
}

TEST(RealtimeClient, FailedOpenIsAnError) {
    std::uint16_t closed_port = 0;
    {
        asio::io_context context;
        // Port 0 lets the system pick a free port. The acceptor closes at the end of this block,
        // which leaves a port number on which nobody listens.
        tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        closed_port = acceptor.local_endpoint().port();
    }
    // Only the first target gets as far as a connection attempt that is refused. The others are no
    // valid dotted IPv4 address: a name, an IPv6 address, and one whose first part, 300, is over
    // the limit of 255.
    const std::pair<std::string, std::uint16_t> targets[] = {
        {"127.0.0.1", closed_port},  // nobody listens
        {"localhost", closed_port},  // not a dotted IPv4 address
        {"::1", closed_port},
        {"300.1.1.1", closed_port},
    };
    // One client serves all the targets, so a failed attempt must also leave it able to try the
    // next.
    RealtimeClient client(kShortHandshakeWait);
    for (const auto& [address, port] : targets) {
        const auto opened = client.connect(address, port);
        EXPECT_FALSE(opened.ok()) << address;
        EXPECT_FALSE(opened.error().empty()) << address;
        // Only Connected and Connecting are ruled out; which resting state follows a failed open
        // is left open here.
        EXPECT_NE(client.state(), ConnectionState::Connected) << address;
        EXPECT_NE(client.state(), ConnectionState::Connecting) << address;
    }
}

TEST(RealtimeClient, ServerThatClosesLeavesConnected) {
    LoopbackServer server([](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(7));
        // The close follows right behind the handshake, so the client may lose the connection
        // again at any moment after connect() returns.
        s.shutdown(tcp::socket::shutdown_both);
        s.close();
    });
    RealtimeClient client(kPatience);
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    // Polled, because the network thread notices the close in its own time. For the same reason
    // the test does not assert is_connected() first.
    ASSERT_TRUE(eventually([&] { return !client.is_connected(); }));
    // Interrupted marks a connection that was lost, as opposed to Disconnected, which follows the
    // client's own disconnect() or a handshake that never came.
    EXPECT_EQ(client.state(), ConnectionState::Interrupted);
    EXPECT_FALSE(client.send(4, {}));
}

TEST(RealtimeClient, BadFrameLengthInterruptsTheConnection) {
    // The four bytes are the frame length, highest byte first: 04 00 00 01 is 67,108,865, one more
    // than 64 MiB, and 00 00 00 02 is 2.
    const Bytes bad_headers[] = {
        {0xFF, 0xFF, 0xFF, 0xFF},  // garbage
        {0x04, 0x00, 0x00, 0x01},  // one byte over 64 MiB
        {0x7F, 0x00, 0x00, 0x00},  // about 2 GiB
        {0x00, 0x00, 0x00, 0x00},  // empty frame
        {0x00, 0x00, 0x00, 0x02},  // too short for flags and tag
    };
    for (const auto& header : bad_headers) {
        // Created anew for each header, so the count at the end of the round covers this header
        // alone.
        LogCapture log;
        Signal closed_by_client;
        LoopbackServer server([&](tcp::socket& s, int) {
            send_bytes(s, encode_handshake(1));
            // A good message ahead of the bad header shows that what came before it is still
            // delivered.
            send_message(s, 5, {});
            send_bytes(s, header);
            // Bytes behind the bad header give a client that reads on something to misread as
            // frames; the check that only tag 5 arrived would catch that.
            send_bytes(s, Bytes(64, 0));
            wait_for_eof(s);
            closed_by_client.raise();
        });
        RealtimeClient client(kPatience);
        Inbox inbox;
        client.subscribe(inbox.handler());
        ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
        EXPECT_TRUE(eventually([&] { return client.state() == ConnectionState::Interrupted; }))
            << int(header[0]);
        EXPECT_TRUE(closed_by_client.raised()) << int(header[0]);
        EXPECT_EQ(inbox.tags(), std::vector<std::uint16_t>{5}) << int(header[0]);
        // The refusal may be worded in two ways, depending on which check catches the length. The
        // sum must be 1, so exactly one line is logged whichever it is.
        EXPECT_EQ(log.count("realtime: refused a frame of") +
                      log.count("realtime: the server sent a malformed frame"),
                  1)
            << int(header[0]);
    }
}

TEST(RealtimeClient, OnlyGameMessagesReachTheHandlerInOrder) {
    // Carries the first frame the client sends from the server's thread to the test. It is
    // optional because the stream may end without one.
    std::promise<std::optional<Frame>> ping_answer;
    auto answered = ping_answer.get_future();
    LoopbackServer server([&](tcp::socket& s, int) {
        send_message(s, 8, {0xEE});  // before the handshake: not a message of this session
        send_bytes(s, encode_handshake(9));
        send_message(s, 3, {1, 2, 3});
        // The command flag alone keeps a frame from the handler, although its tag and body could
        // belong to a game message.
        send_bytes(s, encode_frame(kCommandFlag, 5, Bytes{0, 1}));
        send_bytes(s, encode_ping(kPingRequestTag, 0xBEEF));
        send_message(s, 4, {});
        send_bytes(s, encode_ping(kPingReplyTag, 0x0001));
        send_bytes(s, encode_handshake(10));  // a second handshake changes nothing
        send_bytes(s, encode_frame(kCommandFlag | kPingFlag, 6, Bytes{0, 2}));
        // Sent last on purpose: frames are handled in order, so once this one is in the Inbox the
        // client has dealt with all those before it.
        send_message(s, 32, {4});
        // The client's frames are read only after the whole script is written; until then the ping
        // answer waits in the socket.
        FrameSource frames(s);
        ping_answer.set_value(frames.next());
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    Inbox inbox;
    client.subscribe(inbox.handler());
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(inbox.wait_for(3));
    const auto messages = inbox.messages();
    // Exactly three of the ten frames sent may arrive: tags 3, 4 and 32. Waiting for at least
    // three would not reveal a fourth, hence the separate size check.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], (std::pair<std::uint16_t, Bytes>{3, {1, 2, 3}}));
    EXPECT_EQ(messages[1], (std::pair<std::uint16_t, Bytes>{4, {}}));
    EXPECT_EQ(messages[2], (std::pair<std::uint16_t, Bytes>{32, {4}}));
    EXPECT_EQ(client.client_id(), 9);
    // The ping request was answered with its code; the ping reply was not answered.
    ASSERT_EQ(answered.wait_for(kPatience), std::future_status::ready);
    const auto answer = answered.get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->is_ping());
    EXPECT_EQ(answer->tag, kPingReplyTag);
    EXPECT_EQ(ping_code(*answer), 0xBEEF);
}

TEST(RealtimeClient, SendsGameMessagesReliablyInOrder) {
    constexpr int kCount = 300;
    std::promise<std::vector<Frame>> received;
    auto frames_future = received.get_future();
    LoopbackServer server([&](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        // Returns once 300 frames are read, and the result is handed over before the wait for the
        // close, so the test can check it while still connected.
        received.set_value(FrameSource(s).take(kCount));
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    const Bytes before{1};
    EXPECT_FALSE(client.send(6, before));  // not connected yet
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    // One byte over the limit. The refusal must not harm the connection, as the loop below goes on
    // using it.
    const Bytes too_big(RealtimeClient::kMaxSendBodySize + 1, 0);
    EXPECT_FALSE(client.send(6, too_big));
    for (int k = 0; k < kCount; ++k) {
        // Size, fill and tag all depend on k, so a lost, swapped or cut frame shows up. For k = 40
        // the body is 1,480 bytes of value 40 with tag 5; the sizes run from 0 to 11,063 bytes,
        // and the fill wraps to 0 at k = 256.
        const Bytes body(static_cast<std::size_t>(k * 37), static_cast<std::uint8_t>(k));
        ASSERT_TRUE(client.send(static_cast<std::uint16_t>(k % 35), body)) << k;
    }
    ASSERT_EQ(frames_future.wait_for(kPatience), std::future_status::ready);
    const auto frames = frames_future.get();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kCount));
    // The first frame must be the one for k = 0, which also shows that neither refused message was
    // put on the wire.
    for (int k = 0; k < kCount; ++k) {
        EXPECT_EQ(frames[k].flags, 0) << k;
        EXPECT_EQ(frames[k].tag, k % 35) << k;
        EXPECT_EQ(frames[k].body,
                  Bytes(static_cast<std::size_t>(k * 37), static_cast<std::uint8_t>(k)))
            << k;
    }
}

TEST(RealtimeClient, HandlersAreMulticastAndCanBeRemoved) {
    // Holds back message 11 until the two handlers are removed; otherwise it could be delivered
    // before unsubscribe() ran.
    Signal go_on;
    LoopbackServer server([&](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        send_message(s, 10, {});
        go_on.raised();
        send_message(s, 11, {});
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    Inbox twice;
    // Stays subscribed to the end, so its id is not kept.
    Inbox witness;
    const auto first = client.subscribe(twice.handler());
    // The same Inbox is subscribed a second time and gets an id of its own. Both subscriptions
    // count, so one message 10 is recorded twice.
    const auto second = client.subscribe(twice.handler());
    client.subscribe(witness.handler());
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(witness.wait_for(1));
    ASSERT_TRUE(twice.wait_for(2));
    EXPECT_EQ(twice.tags(), (std::vector<std::uint16_t>{10, 10}));

    client.unsubscribe(first);
    client.unsubscribe(second);
    go_on.raise();
    // Removed handlers give nothing to wait for. The witness tells when message 11 has been handed
    // out, and only then does an unchanged list mean anything.
    ASSERT_TRUE(witness.wait_for(2));
    EXPECT_EQ(twice.tags(), (std::vector<std::uint16_t>{10, 10}));
}

TEST(RealtimeClient, AHandlerThatThrowsIsLoggedAndLeavesTheConnectionUsable) {
    LogCapture log;
    LoopbackServer server([](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        send_message(s, 3, {});
        send_message(s, 5, {});
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    // Subscribed ahead of the Inbox, which must still get message 3, the one this handler throws
    // on.
    client.subscribe([](std::uint16_t tag, std::span<const std::uint8_t>) {
        if (tag == 3) {
            throw std::runtime_error("short body");
        }
    });
    Inbox inbox;
    client.subscribe(inbox.handler());
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(inbox.wait_for(2));
    EXPECT_EQ(inbox.tags(), (std::vector<std::uint16_t>{3, 5}));
    EXPECT_TRUE(client.is_connected());
    // Needs no polling: message 5 has already arrived, and message 3 with its failed handler was
    // dealt with before it.
    EXPECT_EQ(log.count("realtime: a handler of message 3 failed: short body"), 1);
}

TEST(RealtimeClient, DisconnectClosesAndTheSameClientConnectsAgain) {
    std::promise<Bytes> second_session_body;
    auto second_body = second_session_body.get_future();
    Signal drop_now;
    LoopbackServer server(
        [&](tcp::socket& s, int index) {
            send_bytes(s, encode_handshake(static_cast<std::uint16_t>(100 + index)));
            if (index == 0) {
                wait_for_eof(s);  // the client's disconnect()
                return;
            }
            if (index == 1) {
                // Waits until the test has checked the second session; closing earlier could make
                // its is_connected() check fail.
                drop_now.raised();
                s.close();  // the server drops the client
                return;
            }
            FrameSource source(s);
            auto frame = source.next();
            // If no frame came, an empty body is handed over, so the test fails on the comparison
            // instead of waiting for a value.
            second_session_body.set_value(frame ? frame->body : Bytes{});
            wait_for_eof(s);
        },
        3);
    RealtimeClient client(kPatience);
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_id(), 100);

    client.disconnect();
    // Checked without polling: disconnect() must have changed the state by the time it returns. A
    // drop by the server, further down, is only noticed later.
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_FALSE(client.send(4, {}));

    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_id(), 101);
    drop_now.raise();
    ASSERT_TRUE(eventually([&] { return client.state() == ConnectionState::Interrupted; }));

    // Connects straight from Interrupted, with no disconnect() in between.
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_id(), 102);
    const Bytes body{0xCA, 0xFE};
    ASSERT_TRUE(client.send(30, body));
    ASSERT_EQ(second_body.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(second_body.get(), body);
}

TEST(RealtimeClient, DisconnectFromInsideAHandlerDoesNotDeadlock) {
    Signal closed_by_client;
    LoopbackServer server([&](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        send_message(s, 15, {});
        // Sent right behind message 15, so it may already be at the client when the handler
        // disconnects; it must still not be delivered.
        send_message(s, 16, {});
        wait_for_eof(s);
        closed_by_client.raise();
    });
    RealtimeClient client(kPatience);
    Inbox inbox;
    client.subscribe(inbox.handler());
    client.subscribe([&](std::uint16_t tag, std::span<const std::uint8_t>) {
        if (tag == 15) {
            // Handlers run on the client's network thread, so a disconnect() that waited here for
            // that thread to end would wait for itself.
            client.disconnect();
        }
    });
    // Only ok() is checked: the handler may have disconnected before connect() returns, so
    // is_connected() could be either.
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    EXPECT_TRUE(closed_by_client.raised());
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_EQ(inbox.tags(), std::vector<std::uint16_t>{15});
}

TEST(RealtimeClient, AWholeSeasonBoardArrivesAndTheNextMessageToo) {
    // A weekly board of 25,000 ranked players is well over a megabyte on the wire.
    std::vector<std::string> board;
    for (int rank = 1; rank <= 25'000; ++rank) {
        board.push_back("Player number " + std::to_string(rank) + "#" +
                        std::to_string(1'000'000'000 - rank) + "#0.125");
    }
    MessageWriter writer;
    // The number behind the array can be read back only if the reader finds exactly where the
    // array ends.
    writer.write_string_array(board).write_int(17);
    const Bytes body = writer.take();
    // Guards the point of the test: a body of 1,048,576 bytes or less would not show that larger
    // frames get through.
    ASSERT_GT(body.size(), 1u << 20);
    LoopbackServer server([&](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        send_message(s, 19, body);
        // A small message behind the large one shows that the client finds the start of the next
        // frame.
        send_message(s, 3, {7});
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    Inbox inbox;
    client.subscribe(inbox.handler());
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(inbox.wait_for(2));
    const auto messages = inbox.messages();
    EXPECT_EQ(messages[1], (std::pair<std::uint16_t, Bytes>{3, {7}}));
    ASSERT_EQ(messages[0].first, 19);
    MessageReader reader(messages[0].second);
    std::vector<std::string> received;
    std::int32_t own = 0;
    // Reads in the order of writing: the array first, then the number.
    ASSERT_TRUE(reader.read_string_array(received) && reader.read_int(own));
    EXPECT_EQ(received, board);
    EXPECT_EQ(own, 17);
    EXPECT_TRUE(client.is_connected());
}

// Messages the game has not consumed yet stay counted; holding them stops the client's reads, so
// a server that floods it waits on TCP instead of filling the client's memory.
TEST(RealtimeClient, AFloodWaitsOnTcpWhileTheGameHoldsTooMuch) {
    // 128 frames of 1 MiB each make 128 MiB in all.
    constexpr int kFrames = 128;  // far more than every socket buffer between the two can hold
    const Bytes megabyte(1u << 20, 0x42);
    std::atomic<int> sent{0};
    LoopbackServer server([&](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        for (int k = 0; k < kFrames; ++k) {
            send_message(s, 8, megabyte);
            // Counted after the send returns, so a send that is stuck on a full socket is not
            // included.
            sent++;
        }
        wait_for_eof(s);
    });
    // What the handler touches is declared first, so an early return of a failed check
    // destroys the client (and stops its thread) before them.
    LogCapture log;
    // Guards held, which the network thread fills and the test empties.
    std::mutex mutex;
    std::vector<std::shared_ptr<HeldMessage>> held;
    std::atomic<int> delivered{0};
    RealtimeClient client(kPatience);
    client.subscribe([&](std::uint16_t, std::span<const std::uint8_t> message) {
        std::lock_guard lock(mutex);
        // The bytes stay counted as long as the returned object lives, so keeping it in held plays
        // a game that has not caught up.
        held.push_back(client.hold(message.size()));
        // Counted under the same lock as the push, so whoever holds the lock never sees a delivery
        // without its held entry or the reverse.
        delivered++;
    });
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    ASSERT_TRUE(eventually([&] { return client.reading_paused(); }));
    // The total may pass the limit by the one message that crosses it, hence the extra megabyte.
    EXPECT_LE(client.held_bytes(), RealtimeClient::kMaxHandOverBytes + megabyte.size());
    EXPECT_LT(sent.load(), kFrames);
    // The pause is seen a moment before its one log line is written.
    EXPECT_TRUE(eventually([&] { return log.count("realtime: ") == 1; }));
    const int while_paused = delivered.load();
    // At most 32 of the 128 frames may have come through by the time the client paused.
    EXPECT_LE(while_paused, kFrames / 4);

    {
        // The block frees the mutex before the polling below, whose predicate locks it again.
        std::lock_guard lock(mutex);
        held.clear();  // the game catches up
    }
    // Each pause waits for its release; releasing as they come lets the rest through (the
    // whole flood, which a sanitizer on a busy machine moves slowly, so with longer patience).
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(mutex);
            held.clear();
            // Read under the lock and after the clear: if all 128 are counted here, their entries
            // were cleared as well, which is why held_bytes() can be expected to be exactly 0
            // afterwards.
            return delivered.load() == kFrames;
        },
        {}, 4 * kPatience));
    // The last frame can be read before the server's send of it returns.
    EXPECT_TRUE(eventually([&] { return sent.load() == kFrames; }));
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.held_bytes(), 0u);
}

TEST(RealtimeClient, AServerThatSendsPingsButReadsNothingIsClosed) {
    // Each request makes a reply of the same size; the server never reads one.
    Bytes pings;
    const Bytes one = encode_ping(kPingRequestTag, 0x0101);
    for (int k = 0; k < 2'000'000; ++k) {
        pings.insert(pings.end(), one.begin(), one.end());
    }
    Signal test_done;
    LoopbackServer server([&](tcp::socket& s, int) {
        // A small receive buffer fills soon, so the unread replies back up into the client early.
        s.set_option(asio::socket_base::receive_buffer_size(4096));
        send_bytes(s, encode_handshake(1));
        send_bytes(s, pings);
        // Keeps the socket open without reading, so that it is the client that ends the connection
        // and not a close by the server.
        test_done.raised();
    });
    LogCapture log;
    RealtimeClient client(kPatience);
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()).ok());
    // Answering two million pings takes a while under a sanitizer: a few rounds of patience.
    bool closed = false;
    for (int round = 0; round < 4 && !closed; ++round) {
        // Each round polls for the default time, and the loop stops at the first success, so only
        // a slow or failing run uses all four.
        closed = eventually([&] { return client.state() == ConnectionState::Interrupted; });
    }
    EXPECT_TRUE(closed);
    // Interrupted alone would also fit a connection lost for some other reason; the log line ties
    // it to the unread replies.
    EXPECT_EQ(log.count("realtime: the server does not read what it is sent"), 1);
    // Lets the server's script return; it must come after the checks, since the end of the script
    // may close the socket.
    test_done.raise();
}

}  // namespace
}  // namespace platform::realtime
