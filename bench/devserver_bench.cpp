// The dev server's realtime side: a logged-in player's PING_SERVER round trip against a bare
// loopback echo server of the same shape (Asio threads, a strand per connection, the same
// framing), and the server's heap per idle connection, before and after login; and the rankings
// of a season of many players: one build of the board, and the FETCH_UPDATE round trip of the
// player at its foot, whose reply carries that player's rank.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/realtime/Boards.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/realtime/Server.h"
#include "devserver/realtime/StoredBoards.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageWriter.h"

namespace {

namespace rt = platform::realtime;
using asio::ip::tcp;
using devserver::realtime::Tag;
using devserver::realtime::wire;

// A blocking client: frames in, frames out.
class Client {
  public:
    explicit Client(std::uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::address_v4::loopback(), port});
        socket_.set_option(tcp::no_delay(true));
    }
    void send(const std::vector<std::uint8_t>& frame) { asio::write(socket_, asio::buffer(frame)); }
    rt::Frame receive() {
        rt::Frame frame;
        while (decoder_.next(frame) != rt::FrameDecoder::Status::FrameReady) {
            const std::size_t n = socket_.read_some(asio::buffer(buffer_));
            decoder_.feed(std::span<const std::uint8_t>(buffer_.data(), n));
        }
        return frame;
    }

  private:
    asio::io_context io_;
    tcp::socket socket_;
    rt::FrameDecoder decoder_{1u << 20};
    std::array<std::uint8_t, 4096> buffer_{};
};

// The bare echo server: answers every game frame with the same frame.
class EchoServer {
  public:
    EchoServer() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
        accept();
        for (int i = 0; i < 4; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
    }
    ~EchoServer() {
        io_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    struct Connection : std::enable_shared_from_this<Connection> {
        explicit Connection(tcp::socket s) : socket(std::move(s)) {}
        void read() {
            socket.async_read_some(
                asio::buffer(buffer),
                [self = shared_from_this()](asio::error_code error, std::size_t n) {
                    if (error) {
                        return;
                    }
                    self->decoder.feed(std::span<const std::uint8_t>(self->buffer.data(), n));
                    rt::Frame frame;
                    while (self->decoder.next(frame) == rt::FrameDecoder::Status::FrameReady) {
                        auto out = std::make_shared<std::vector<std::uint8_t>>(
                            rt::encode_frame(frame.flags, frame.tag, frame.body));
                        asio::async_write(self->socket, asio::buffer(*out),
                                          [out, self](asio::error_code, std::size_t) {});
                    }
                    self->read();
                });
        }
        tcp::socket socket;
        std::array<std::uint8_t, 4096> buffer{};
        rt::FrameDecoder decoder{1u << 20};
    };
    void accept() {
        acceptor_.async_accept(asio::make_strand(io_),
                               [this](asio::error_code error, tcp::socket s) {
                                   if (!error) {
                                       s.set_option(tcp::no_delay(true));
                                       std::make_shared<Connection>(std::move(s))->read();
                                   }
                                   accept();
                               });
    }
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// A dev server on a fresh database with `players` accounts that may log in from loopback.
class DevServer {
  public:
    explicit DevServer(int players) {
        config_.database = folder_ / "bench.db";
        std::filesystem::create_directories(folder_);
        db_ = devserver::storage::Database::open(config_.database,
                                                 devserver::storage::core_migrations());
        std::scoped_lock lock(db_->mutex());
        db_->transaction([&] {
            for (int i = 0; i < players; ++i) {
                auto insert = db_->prepare(
                    "INSERT INTO accounts(email, display_name, password_hash, created_at)"
                    " VALUES(?, ?, 'unused', 0)");
                insert.bind(1, email(i)).bind(2, "p" + std::to_string(i));
                insert.execute();
                (void)devserver::storage::start_session(*db_, db_->last_insert_rowid(), unix_now(),
                                                        "127.0.0.1");
            }
        });
        // Room for every connection of a run from one address, and a request rate no player
        // reaches: the round trip is measured, not the rate limit.
        const std::string connections = std::to_string(players + 4096);
        const std::pair<const char*, std::string> settings[] = {
            {"max_connections_per_address", connections},
            {"max_connections", connections},
            {"requests_per_second", "1000000"},
            {"request_burst", "1000000"},
        };
        for (const auto& [key, value] : settings) {
            auto set =
                db_->prepare("INSERT OR REPLACE INTO server_settings(key, value) VALUES(?, ?)");
            set.bind(1, key).bind(2, value);
            set.execute();
        }
    }
    // Players who only stand on the board, qualified, their scores falling in steps of three
    // equal ones (ties), every one above the players who log in.
    void add_rivals(int count) {
        std::scoped_lock lock(db_->mutex());
        db_->transaction([&] {
            auto account = db_->prepare(
                "INSERT INTO accounts(email, display_name, password_hash, created_at)"
                " VALUES(?, ?, 'unused', 0)");
            auto player = db_->prepare(
                "INSERT INTO players(account_id, season_gems, ads_this_week) VALUES(?, ?, 30)");
            for (int i = 0; i < count; ++i) {
                account.reset();
                account.bind(1, "r" + std::to_string(i) + "@bench.invalid")
                    .bind(2, "Rival " + std::to_string(i));
                account.execute();
                player.reset();
                player.bind(1, db_->last_insert_rowid())
                    .bind(2, 1000.0 + 10.0 * static_cast<double>((count - i) / 3));
                player.execute();
            }
        });
    }
    [[nodiscard]] devserver::storage::Database& db() { return *db_; }
    [[nodiscard]] const std::filesystem::path& database_file() const { return config_.database; }
    void start() {
        server_ = std::make_unique<devserver::realtime::Server>(*db_, config_);
        (void)server_->start("127.0.0.1", 0);
    }
    ~DevServer() {
        server_.reset();
        db_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    [[nodiscard]] std::uint16_t port() const { return server_->port(); }
    static std::string email(int i) { return "p" + std::to_string(i) + "@bench.invalid"; }
    // Connects, reads the handshake and logs player i in.
    std::unique_ptr<Client> login(int i) const {
        auto client = std::make_unique<Client>(port());
        (void)client->receive();  // the handshake
        rt::MessageWriter w;
        w.write_string(email(i)).write_string("1.0.0").write_string("device-" + std::to_string(i));
        client->send(rt::encode_frame(0, wire(Tag::SET_NAME), w.take()));
        (void)client->receive();  // the snapshot
        return client;
    }

  private:
    static std::int64_t unix_now() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("delvora-bench-" + std::to_string(::getpid()));
    devserver::ServerConfig config_;
    std::unique_ptr<devserver::storage::Database> db_;
    std::unique_ptr<devserver::realtime::Server> server_;
};

// The heap in use: what the server allocates for a connection, to the byte (resident pages would
// count what the allocator happened to touch).
std::int64_t heap_in_use() {
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

void BM_DevServerPingRoundTrip(benchmark::State& state) {
    DevServer server(1);
    server.start();
    auto client = server.login(0);
    const auto ping = rt::encode_frame(0, wire(Tag::PING_SERVER), {});
    for (auto _ : state) {
        client->send(ping);
        benchmark::DoNotOptimize(client->receive());
    }
}
BENCHMARK(BM_DevServerPingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EchoServerRoundTrip(benchmark::State& state) {
    EchoServer server;
    Client client(server.port());
    const auto ping = rt::encode_frame(0, wire(Tag::PING_SERVER), {});
    for (auto _ : state) {
        client.send(ping);
        benchmark::DoNotOptimize(client.receive());
    }
}
BENCHMARK(BM_EchoServerRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A connection that keeps nothing but its descriptor, so that the memory counted is the server's.
class BareConnection {
  public:
    explicit BareConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~BareConnection() { ::close(fd_); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;
    void send(const std::vector<std::uint8_t>& frame) {
        (void)::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // Reads until a frame of tag arrives (or the connection ends).
    void await(std::uint16_t tag, bool command) {
        rt::FrameDecoder decoder{1u << 20};
        std::array<std::uint8_t, 4096> buffer{};
        rt::Frame frame;
        for (;;) {
            while (decoder.next(frame) == rt::FrameDecoder::Status::FrameReady) {
                if (frame.is_command() == command && (command || frame.tag == tag)) {
                    return;
                }
            }
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                return;
            }
            decoder.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        }
    }

  private:
    int fd_;
};

// Heap the server holds per connection (the clients here hold only a descriptor):
// range(0) 0 counts connections that never log in, 1 logged-in idle players.
void BM_DevServerMemoryPerConnection(benchmark::State& state) {
    constexpr int kConnections = 1000;
    const bool logged_in = state.range(0) == 1;
    for (auto _ : state) {
        DevServer server(logged_in ? kConnections : 0);
        server.start();
        std::vector<std::unique_ptr<BareConnection>> clients;
        const auto open = [&](int i) {
            auto connection = std::make_unique<BareConnection>(server.port());
            connection->await(0, true);  // the handshake
            if (logged_in) {
                rt::MessageWriter w;
                w.write_string(DevServer::email(i))
                    .write_string("1.0.0")
                    .write_string("device-" + std::to_string(i));
                connection->send(rt::encode_frame(0, wire(Tag::SET_NAME), w.take()));
                connection->await(wire(Tag::PLAYER_DATA), false);
            }
            clients.push_back(std::move(connection));
        };
        // What every connection shares is warmed up before counting.
        for (int i = 0; i < 50; ++i) {
            open(i);
        }
        const std::int64_t before = heap_in_use();
        for (int i = 50; i < kConnections; ++i) {
            open(i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t after = heap_in_use();
        state.counters["bytes_per_connection"] =
            static_cast<double>(after - before) / static_cast<double>(kConnections - 50);
    }
}
BENCHMARK(BM_DevServerMemoryPerConnection)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One build of the rankings board of range(0) players: the season's standings read through the
// boards' own connection, the prizes, and the RANKINGS frame every player shares.
void BM_RankingsBoardBuild(benchmark::State& state) {
    DevServer server(0);
    server.add_rivals(static_cast<int>(state.range(0)));
    devserver::realtime::StoredBoards stored(server.db(), server.database_file());
    for (auto _ : state) {
        const auto standings = stored.standings();
        const devserver::realtime::LiveBoard board(standings.board, standings.prize_pool);
        benchmark::DoNotOptimize(board.size_bytes());
    }
}
BENCHMARK(BM_RankingsBoardBuild)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The FETCH_UPDATE round trip of a player below range(0) rivals (every one of them ranks above
// it): its reply carries the rank.
void BM_DevServerFetchUpdateRoundTrip(benchmark::State& state) {
    DevServer server(1);
    server.add_rivals(static_cast<int>(state.range(0)));
    server.start();
    auto client = server.login(0);
    const auto fetch = rt::encode_frame(0, wire(Tag::FETCH_UPDATE), {});
    for (auto _ : state) {
        client->send(fetch);
        benchmark::DoNotOptimize(client->receive());
    }
}
BENCHMARK(BM_DevServerFetchUpdateRoundTrip)
    ->Arg(1'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
