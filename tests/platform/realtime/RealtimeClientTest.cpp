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
#include <thread>
#include <utility>
#include <vector>

#include "platform/realtime/Framing.h"
#include "platform/realtime/RealtimeClient.h"

namespace platform::realtime {
namespace {

using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Bound for every wait, so that a broken client fails a test instead of hanging it.
constexpr auto kPatience = 5s;
constexpr auto kShortHandshakeWait = 200ms;

// A blocking loopback server on its own thread: accepts `connections` clients one after the
// other and runs the script on each. Declare it before the client so the client closes first.
class LoopbackServer {
  public:
    using Script = std::function<void(tcp::socket&, int index)>;

    explicit LoopbackServer(Script script, int connections = 1)
        : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          thread_([this, script = std::move(script), connections] {
              for (int index = 0; index < connections; ++index) {
                  tcp::socket socket(context_);
                  asio::error_code ec;
                  acceptor_.accept(socket, ec);
                  if (ec || stopping_) {
                      return;
                  }
                  script(socket, index);
              }
          }) {}

    // A test that failed early may leave the server waiting in accept(): a last connection of
    // its own wakes it.
    ~LoopbackServer() {
        stopping_ = true;
        asio::error_code ec;
        tcp::socket poke(context_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void send_bytes(tcp::socket& socket, const Bytes& bytes) {
    asio::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
}

void send_message(tcp::socket& socket, std::uint16_t tag, const Bytes& body) {
    send_bytes(socket, encode_frame(0, tag, body));
}

// Reads until the client closes its side.
void wait_for_eof(tcp::socket& socket) {
    std::uint8_t buffer[256];
    asio::error_code ec;
    while (!ec) {
        socket.read_some(asio::buffer(buffer), ec);
    }
}

// Server side of the stream: the next frame the client sent, or nullopt at EOF / bad bytes.
class FrameSource {
  public:
    explicit FrameSource(tcp::socket& socket) : socket_(socket) {}

    std::optional<Frame> next() {
        Frame frame;
        for (;;) {
            const auto status = decoder_.next(frame);
            if (status == FrameDecoder::Status::FrameReady) {
                return frame;
            }
            if (status == FrameDecoder::Status::Invalid) {
                return std::nullopt;
            }
            std::uint8_t buffer[4096];
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
            if (ec) {
                return std::nullopt;
            }
            decoder_.feed(std::span(buffer, n));
        }
    }

  private:
    tcp::socket& socket_;
    FrameDecoder decoder_;
};

// What the game's handler saw, filled on the client's network thread.
class Inbox {
  public:
    MessageHandler handler() {
        return [this](std::uint16_t tag, std::span<const std::uint8_t> body) {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(tag, Bytes(body.begin(), body.end()));
            changed_.notify_all();
        };
    }

    // True once at least n messages arrived (false after kPatience).
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return messages_.size() >= n; });
    }

    std::vector<std::pair<std::uint16_t, Bytes>> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    std::vector<std::uint16_t> tags() {
        std::vector<std::uint16_t> out;
        for (const auto& m : messages()) {
            out.push_back(m.first);
        }
        return out;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint16_t, Bytes>> messages_;
};

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A promise that the server thread keeps, read by the test with a bounded wait.
class Signal {
  public:
    void raise() { promise_.set_value(); }
    bool raised() { return future_.wait_for(kPatience) == std::future_status::ready; }

  private:
    std::promise<void> promise_;
    std::future<void> future_ = promise_.get_future();
};

TEST(RealtimeClient, HandshakeConnectsAndGivesTheClientId) {
    LoopbackServer server([](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(0x0102));
        wait_for_eof(s);
    });
    RealtimeClient client(kShortHandshakeWait * 25);
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    client.connect("127.0.0.1", server.port());
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.state(), ConnectionState::Connected);
    EXPECT_EQ(client.client_id(), 0x0102);
    // Already connected: a second call returns at once and keeps the connection.
    client.connect("127.0.0.1", server.port());
    EXPECT_TRUE(client.is_connected());
}

TEST(RealtimeClient, NoHandshakeWithinTheWaitClosesAndReturnsWithoutError) {
    Signal closed_by_client;
    LoopbackServer server([&](tcp::socket& s, int) {
        send_message(s, 3, {1, 2});  // a game message is no handshake
        wait_for_eof(s);
        closed_by_client.raise();
    });
    RealtimeClient client(kShortHandshakeWait);
    Inbox inbox;
    client.subscribe(inbox.handler());
    EXPECT_NO_THROW(client.connect("127.0.0.1", server.port()));
    EXPECT_FALSE(client.is_connected());
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_TRUE(closed_by_client.raised());
    EXPECT_TRUE(inbox.messages().empty());
}

TEST(RealtimeClient, PeerClosingBeforeTheHandshakeEndsTheAttemptWithoutError) {
    LoopbackServer server([](tcp::socket& s, int) { s.close(); });
    RealtimeClient client(kPatience);
    EXPECT_NO_THROW(client.connect("127.0.0.1", server.port()));
    EXPECT_FALSE(client.is_connected());
}

TEST(RealtimeClient, FailedOpenRaisesConnectionRefused) {
    std::uint16_t closed_port = 0;
    {
        asio::io_context context;
        tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        closed_port = acceptor.local_endpoint().port();
    }
    const std::pair<std::string, std::uint16_t> targets[] = {
        {"127.0.0.1", closed_port},  // nobody listens
        {"localhost", closed_port},  // not a dotted IPv4 address
        {"::1", closed_port},
        {"300.1.1.1", closed_port},
    };
    RealtimeClient client(kShortHandshakeWait);
    for (const auto& [address, port] : targets) {
        EXPECT_THROW(client.connect(address, port), ConnectionRefused) << address;
        EXPECT_NE(client.state(), ConnectionState::Connected) << address;
        EXPECT_NE(client.state(), ConnectionState::Connecting) << address;
    }
}

TEST(RealtimeClient, ServerThatClosesLeavesConnected) {
    LoopbackServer server([](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(7));
        s.shutdown(tcp::socket::shutdown_both);
        s.close();
    });
    RealtimeClient client(kPatience);
    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(eventually([&] { return !client.is_connected(); }));
    EXPECT_EQ(client.state(), ConnectionState::Interrupted);
    EXPECT_FALSE(client.send(4, {}));
}

TEST(RealtimeClient, BadFrameLengthInterruptsTheConnection) {
    const Bytes bad_headers[] = {
        {0xFF, 0xFF, 0xFF, 0xFF},  // garbage
        {0x00, 0x10, 0x00, 0x01},  // one byte over 1 MiB
        {0x7F, 0x00, 0x00, 0x00},  // about 2 GiB
        {0x00, 0x00, 0x00, 0x00},  // empty frame
        {0x00, 0x00, 0x00, 0x02},  // too short for flags and tag
    };
    for (const auto& header : bad_headers) {
        Signal closed_by_client;
        LoopbackServer server([&](tcp::socket& s, int) {
            send_bytes(s, encode_handshake(1));
            send_message(s, 5, {});
            send_bytes(s, header);
            send_bytes(s, Bytes(64, 0));
            wait_for_eof(s);
            closed_by_client.raise();
        });
        RealtimeClient client(kPatience);
        Inbox inbox;
        client.subscribe(inbox.handler());
        client.connect("127.0.0.1", server.port());
        EXPECT_TRUE(eventually([&] { return client.state() == ConnectionState::Interrupted; }))
            << int(header[0]);
        EXPECT_TRUE(closed_by_client.raised()) << int(header[0]);
        EXPECT_EQ(inbox.tags(), std::vector<std::uint16_t>{5}) << int(header[0]);
    }
}

TEST(RealtimeClient, OnlyGameMessagesReachTheHandlerInOrder) {
    std::promise<std::optional<Frame>> ping_answer;
    auto answered = ping_answer.get_future();
    LoopbackServer server([&](tcp::socket& s, int) {
        send_message(s, 8, {0xEE});  // before the handshake: not a message of this session
        send_bytes(s, encode_handshake(9));
        send_message(s, 3, {1, 2, 3});
        send_bytes(s, encode_frame(kCommandFlag, 5, Bytes{0, 1}));
        send_bytes(s, encode_ping(kPingRequestTag, 0xBEEF));
        send_message(s, 4, {});
        send_bytes(s, encode_ping(kPingReplyTag, 0x0001));
        send_bytes(s, encode_handshake(10));  // a second handshake changes nothing
        send_bytes(s, encode_frame(kCommandFlag | kPingFlag, 6, Bytes{0, 2}));
        send_message(s, 32, {4});
        FrameSource frames(s);
        ping_answer.set_value(frames.next());
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    Inbox inbox;
    client.subscribe(inbox.handler());
    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(inbox.wait_for(3));
    const auto messages = inbox.messages();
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
        FrameSource source(s);
        std::vector<Frame> frames;
        while (frames.size() < kCount) {
            auto frame = source.next();
            if (!frame) {
                break;
            }
            frames.push_back(std::move(*frame));
        }
        received.set_value(std::move(frames));
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    const Bytes before{1};
    EXPECT_FALSE(client.send(6, before));  // not connected yet
    client.connect("127.0.0.1", server.port());
    const Bytes too_big(kMaxBodySize + 1, 0);
    EXPECT_FALSE(client.send(6, too_big));
    for (int k = 0; k < kCount; ++k) {
        const Bytes body(static_cast<std::size_t>(k * 37), static_cast<std::uint8_t>(k));
        ASSERT_TRUE(client.send(static_cast<std::uint16_t>(k % 35), body)) << k;
    }
    ASSERT_EQ(frames_future.wait_for(kPatience), std::future_status::ready);
    const auto frames = frames_future.get();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kCount));
    for (int k = 0; k < kCount; ++k) {
        EXPECT_EQ(frames[k].flags, 0) << k;
        EXPECT_EQ(frames[k].tag, k % 35) << k;
        EXPECT_EQ(frames[k].body,
                  Bytes(static_cast<std::size_t>(k * 37), static_cast<std::uint8_t>(k)))
            << k;
    }
}

TEST(RealtimeClient, HandlersAreMulticastAndCanBeRemoved) {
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
    Inbox witness;
    const auto first = client.subscribe(twice.handler());
    const auto second = client.subscribe(twice.handler());
    client.subscribe(witness.handler());
    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(witness.wait_for(1));
    ASSERT_TRUE(twice.wait_for(2));
    EXPECT_EQ(twice.tags(), (std::vector<std::uint16_t>{10, 10}));

    client.unsubscribe(first);
    client.unsubscribe(second);
    go_on.raise();
    ASSERT_TRUE(witness.wait_for(2));
    EXPECT_EQ(twice.tags(), (std::vector<std::uint16_t>{10, 10}));
}

TEST(RealtimeClient, AHandlerThatThrowsLeavesTheConnectionUsable) {
    LoopbackServer server([](tcp::socket& s, int) {
        send_bytes(s, encode_handshake(1));
        send_message(s, 3, {});
        send_message(s, 5, {});
        wait_for_eof(s);
    });
    RealtimeClient client(kPatience);
    client.subscribe([](std::uint16_t tag, std::span<const std::uint8_t>) {
        if (tag == 3) {
            throw std::runtime_error("short body");
        }
    });
    Inbox inbox;
    client.subscribe(inbox.handler());
    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(inbox.wait_for(2));
    EXPECT_EQ(inbox.tags(), (std::vector<std::uint16_t>{3, 5}));
    EXPECT_TRUE(client.is_connected());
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
                drop_now.raised();
                s.close();  // the server drops the client
                return;
            }
            FrameSource source(s);
            auto frame = source.next();
            second_session_body.set_value(frame ? frame->body : Bytes{});
            wait_for_eof(s);
        },
        3);
    RealtimeClient client(kPatience);
    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_id(), 100);

    client.disconnect();
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_FALSE(client.send(4, {}));

    client.connect("127.0.0.1", server.port());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_id(), 101);
    drop_now.raise();
    ASSERT_TRUE(eventually([&] { return client.state() == ConnectionState::Interrupted; }));

    client.connect("127.0.0.1", server.port());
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
        send_message(s, 16, {});
        wait_for_eof(s);
        closed_by_client.raise();
    });
    RealtimeClient client(kPatience);
    Inbox inbox;
    client.subscribe(inbox.handler());
    client.subscribe([&](std::uint16_t tag, std::span<const std::uint8_t>) {
        if (tag == 15) {
            client.disconnect();
        }
    });
    client.connect("127.0.0.1", server.port());
    EXPECT_TRUE(closed_by_client.raised());
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_EQ(inbox.tags(), std::vector<std::uint16_t>{15});
}

}  // namespace
}  // namespace platform::realtime
