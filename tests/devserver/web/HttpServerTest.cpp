#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WebServerFixture.h"

namespace devserver::web::testing {
namespace {

using namespace std::chrono_literals;

// A bare TCP connection for what a well-behaved client never sends.
class RawConnection {
  public:
    // From the loopback address source (any of 127.0.0.0/8).
    explicit RawConnection(std::uint16_t port, const char* source = "127.0.0.1")
        : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const timeval wait{5, 0};  // a server that never answers fails the test, not hangs it
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    bool send_text(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // What one receive brings (empty when the server closed or did not answer in time).
    std::string read_some() {
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    // Everything the server sends until it closes; nullopt when it neither answers nor closes
    // within the receive wait.
    std::optional<std::string> read_until_closed() {
        std::string all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                all.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno == ECONNRESET) {
                return all;
            } else {
                return std::nullopt;
            }
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

std::string chunked(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

const std::string kRegisterHead =
    "POST /zelto_register.php HTTP/1.1\r\nHost: test\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
// username equal to password: a reply that proves the form was read.
const std::string kForm = "username=same&password=same&email=a%40example.org";

class HttpServerTest : public WebServerFixture {
  protected:
    // Serves again with a short request deadline and few threads, as a busy server would.
    void restart_with_deadline(std::chrono::milliseconds deadline) {
        server_->stop();
        config_.web_request_deadline = deadline;
        config_.web_threads = 2;
        server_ = std::make_unique<WebServer>(*db_, config_);
        ASSERT_TRUE(server_->start("127.0.0.1", 0));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }
};

// Many clients that each keep their connection, as the game's HTTP client does, all get every
// reply whole and alike.
TEST_F(HttpServerTest, ConcurrentKeptAliveClientsGetEveryReplyWhole) {
    const std::string expected = post("zelto_news.php", {{"referral_string", ""}});
    ASSERT_FALSE(expected.empty());
    constexpr int kClients = 50;
    constexpr int kRequestsEach = 40;
    std::atomic<int> whole = 0;
    std::atomic<int> failed = 0;
    std::vector<std::string> odd;
    std::mutex odd_mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", server_->port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(std::chrono::seconds(20));
            for (int i = 0; i < kRequestsEach; ++i) {
                auto result = client.Post("/zelto_news.php",
                                          "referral_string=", "application/x-www-form-urlencoded");
                if (!result) {
                    ++failed;
                } else if (result->status != 200 || result->body != expected) {
                    std::scoped_lock lock(odd_mutex);
                    odd.push_back(std::to_string(result->status) + " " + result->body);
                } else {
                    ++whole;
                }
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(odd.empty()) << odd.size() << " odd replies, the first: " << odd.front();
    EXPECT_EQ(whole.load(), kClients * kRequestsEach);
}

// Connections whose headers never finish are dropped at the deadline however they drip, and
// while they hang on, others are served.
TEST_F(HttpServerTest, SlowHeadersAreDroppedAtTheirDeadline) {
    restart_with_deadline(400ms);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send_text("POST /zelto_news.php HTTP/1.1\r\nHost: test\r\n"));
    }
    EXPECT_FALSE(post("zelto_news.php", {{"referral_string", ""}}).empty());
    std::this_thread::sleep_for(200ms);
    for (auto& connection : slow) {
        (void)connection->send_text("X-Drip: 1\r\n");  // a byte now and then buys no time
    }
    EXPECT_FALSE(post("zelto_news.php", {{"referral_string", ""}}).empty());
    for (auto& connection : slow) {
        const auto answer = connection->read_until_closed();
        ASSERT_TRUE(answer.has_value()) << "a connection outlived its deadline";
        EXPECT_EQ(*answer, "") << "no request, no answer";
    }
}

TEST_F(HttpServerTest, ChunkedBodiesAreReadAndCappedLikeSizedOnes) {
    {
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.send_text(kRegisterHead + "Transfer-Encoding: chunked\r\n\r\n" +
                                         chunked({kForm.substr(0, 10), kForm.substr(10)})));
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer.has_value());
        EXPECT_NE(answer->find("200 OK"), std::string::npos);
        EXPECT_NE(answer->find("Password cannot equal Username"), std::string::npos) << *answer;
    }
    {
        // A body far over the cap is refused as soon as the cap is passed: the server answers
        // before the body ends (and never reads it whole).
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.send_text(kRegisterHead + "Transfer-Encoding: chunked\r\n\r\n"));
        const std::string piece = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
        for (int i = 0; i < 64 && connection.send_text(piece); ++i) {
        }
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer.has_value()) << "the server waited for the end of an endless body";
        EXPECT_EQ(answer->rfind("HTTP/1.1 413", 0), 0u) << answer->substr(0, 40);
    }
    {
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.send_text(kRegisterHead + "Content-Length: 400000000\r\n\r\n"));
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->rfind("HTTP/1.1 413", 0), 0u);
    }
    for (const std::string& smuggled :
         {std::string("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"),
          std::string("Transfer-Encoding: gzip\r\n\r\n"),
          std::string("Content-Length: 1x\r\n\r\n")}) {
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.send_text(kRegisterHead + smuggled));
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->find("200 OK"), std::string::npos) << smuggled;
    }
}

TEST(ConnectionCounts, EachAddressUpToItsCapAndAllUpToTheTotal) {
    ConnectionCounts counts(5, 3);
    struct Step {
        const char* address;
        bool open;  // false: a connection of the address closes
        bool admitted;
    };
    const Step steps[] = {
        {"10.0.0.1", true, true},  {"10.0.0.1", true, true},
        {"10.0.0.1", true, true},  {"10.0.0.1", true, false},  // the address's cap reached
        {"10.0.0.2", true, true},  // another address is not held back by it
        {"10.0.0.1", false, true}, {"10.0.0.1", true, true},   // room again once one closes
        {"10.0.0.3", true, true},  {"10.0.0.4", true, false},  // the total reached
        {"10.0.0.9", false, true},  // an address with nothing open gives nothing back
        {"10.0.0.4", true, false},
    };
    for (const auto& step : steps) {
        if (step.open) {
            EXPECT_EQ(counts.admit(step.address), step.admitted) << step.address;
        } else {
            counts.release(step.address);
        }
    }
    EXPECT_EQ(counts.open(), 5u);
}

TEST_F(HttpServerTest, OneAddressTakesAtMostItsShareOfConnections) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (std::size_t i = 0; i < HttpLimits{}.max_connections_per_address; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    RawConnection one_more(server_->port());
    const auto refused = one_more.read_until_closed();
    ASSERT_TRUE(refused.has_value()) << "the connection over the cap was kept";
    EXPECT_EQ(*refused, "");
    // Another address is served meanwhile.
    RawConnection other(server_->port(), "127.0.0.2");
    ASSERT_TRUE(other.send_text("GET /zelra_rankings.php HTTP/1.1\r\nConnection: close\r\n\r\n"));
    const auto answer = other.read_until_closed();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind("HTTP/1.1 200", 0), 0u);
    // Once one of the idle connections goes, the address is served again.
    idle.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        RawConnection again(server_->port());
        if (again.send_text("GET /zelra_rankings.php HTTP/1.1\r\nConnection: close\r\n\r\n")) {
            const auto reply = again.read_until_closed();
            if (reply && reply->rfind("HTTP/1.1 200", 0) == 0) {
                return;
            }
        }
        std::this_thread::sleep_for(20ms);  // the server learns of the close on its own time
    }
    ADD_FAILURE() << "the address was not served again after a connection closed";
}

// Behind a trusted proxy, each request carries the address of the client the PROXY header
// names, and the connection caps count that client; a header from any other address is not read.
TEST(HttpServerBehindAProxy, RequestsCarryTheClientsAddress) {
    HttpLimits limits;
    limits.trusted_proxies = {"127.0.0.1"};
    limits.proxy_header_deadline = 200ms;
    limits.max_connections_per_address = 1;
    HttpServer server(
        [](const HttpRequest& request) {
            HttpResponse response;
            response.body = request.peer_address;
            return response;
        },
        limits, 2);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    const std::string request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
    const std::string v2_head("\r\n\r\n\0\r\nQUIT\n\x21\x11\0\x0C", 16);
    const std::string v2_ipv4 =
        v2_head + std::string("\xCB\0\x71\x07\x7F\0\0\x01\x9C\x40\0\x50", 12);
    const struct {
        const char* name;
        const char* source;
        std::string sent;
        std::string body;  // empty: closed without an answer
    } cases[] = {
        {"v1 from the proxy", "127.0.0.1", "PROXY TCP6 2001:db8::7 ::1 40000 80\r\n" + request,
         "2001:db8::7"},
        {"v2 from the proxy", "127.0.0.1", v2_ipv4 + request, "203.0.113.7"},
        {"no header from the proxy", "127.0.0.1", request, ""},
        {"a header from another address", "127.0.0.2",
         "PROXY TCP4 203.0.113.7 127.0.0.1 40000 80\r\n" + request, ""},
        // Each case's client address differs from those before it: with one connection an
        // address, a count the server has not yet given back would refuse the next.
        {"a plain request from another address", "127.0.0.3", request, "127.0.0.3"},
    };
    for (const auto& c : cases) {
        RawConnection connection(server.port(), c.source);
        ASSERT_TRUE(connection.send_text(c.sent)) << c.name;
        const auto reply = connection.read_until_closed();
        ASSERT_TRUE(reply.has_value()) << c.name;
        if (c.body.empty()) {
            EXPECT_EQ(reply->find(" 200 OK"), std::string::npos) << c.name << ": " << *reply;
        } else {
            EXPECT_EQ(reply->rfind("HTTP/1.1 200", 0), 0u) << c.name;
            EXPECT_TRUE(reply->ends_with("\r\n\r\n" + c.body)) << c.name << ": " << *reply;
        }
    }
    // One client's open connection leaves room for another client behind the same proxy.
    RawConnection held(server.port());
    ASSERT_TRUE(
        held.send_text("PROXY TCP4 203.0.113.9 127.0.0.1 40000 80\r\nGET / HTTP/1.1\r\n\r\n"));
    ASSERT_NE(held.read_some().find("203.0.113.9"), std::string::npos);  // admitted, kept alive
    RawConnection other(server.port());
    ASSERT_TRUE(other.send_text("PROXY TCP4 203.0.113.8 127.0.0.1 40001 80\r\n" + request));
    const auto reply = other.read_until_closed();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ends_with("203.0.113.8")) << *reply;
    RawConnection same(server.port());
    ASSERT_TRUE(same.send_text("PROXY TCP4 203.0.113.9 127.0.0.1 40002 80\r\n" + request));
    const auto refused = same.read_until_closed();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "");
}

}  // namespace
}  // namespace devserver::web::testing
