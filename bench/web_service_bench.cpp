// The web service: one news request on a kept-alive connection (as libcurl reuses its
// connection between the game's calls) against the same request on a fresh connection each
// time, and 50 concurrent kept-alive clients, which must get every reply whole.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/storage/Database.h"
#include "devserver/web/WebServer.h"

namespace {

// Each benchmark starts a WebService of its own, a server on a loopback port over a database in a
// temporary folder, and talks to it through blocking sockets. connect_to opens a connection,
// news_request gives the bytes to send, and exchange sends them and waits for the reply, so each
// connection has one request under way at a time. exchange keeps no bytes between calls, so a
// connection can be used again only once its last reply was read to the end.
const std::string kBody = "referral_string=";

std::string news_request(bool keep_alive) {
    // HTTP/1.1 keeps a connection open unless told otherwise, so only the other form needs a
    // Connection header. Content-Length comes from kBody itself, 16 bytes here.
    return "POST /zelto_news.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(kBody.size()) +
           (keep_alive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + kBody;
}

class WebService {
  public:
    WebService() {
        std::filesystem::create_directories(folder_);
        config_.database = folder_ / "bench.db";
        // The benchmark measures the server's path, not the per-address budget that would
        // pace one address's thousands of requests a second.
        config_.web_tokens_per_second_per_address = 1e9;
        config_.web_token_burst_per_address = 1e9;
        auto migrations = devserver::storage::core_migrations();
        for (auto& migration : devserver::web::web_migrations()) {
            migrations.push_back(migration);
        }
        db_ = devserver::storage::Database::open(config_.database, migrations);
        server_ = std::make_unique<devserver::web::WebServer>(*db_, config_);
        (void)server_->start("127.0.0.1", 0);
    }
    ~WebService() {
        // The server was built on *db_, so it goes first, then the database, then the folder with
        // its file. The error_code overload of remove_all keeps a failed removal from throwing out
        // of the destructor.
        server_.reset();
        db_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    [[nodiscard]] std::uint16_t port() const { return server_->port(); }

  private:
    // The process id keeps runs at the same time in separate folders. Within one process the name
    // repeats, so one WebService must be gone before the next is built.
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("delvora-web-bench-" + std::to_string(::getpid()));
    devserver::ServerConfig config_;
    std::unique_ptr<devserver::storage::Database> db_;
    std::unique_ptr<devserver::web::WebServer> server_;
};

// Returns a descriptor the caller must close, or -1. A failed socket call needs no branch of its
// own, as connect on -1 fails too.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads its reply whole; the body, or "" when the reply broke off.
std::string exchange(int fd, const std::string& request) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::string reply;
    char buffer[4096];
    for (;;) {
        const auto head_end = reply.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            const auto at = reply.find("Content-Length: ");
            if (at != std::string::npos && at < head_end) {
                const std::size_t length = std::stoul(reply.substr(at + 16));
                // The end is found by length, since a kept-alive connection isn't closed after the
                // reply. With head_end 120 and length 30, the body starts at 124 and the reply is
                // whole at 154 bytes.
                if (reply.size() >= head_end + 4 + length) {
                    return reply.substr(head_end + 4, length);
                }
            }
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return {};
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
}

void BM_WebKeptAliveRequest(benchmark::State& state) {
    WebService service;
    const int fd = connect_to(service.port());
    const std::string request = news_request(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange(fd, request));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because the benchmark thread's CPU time would leave out its waits in
// recv.
BENCHMARK(BM_WebKeptAliveRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WebFreshConnectionRequest(benchmark::State& state) {
    WebService service;
    const std::string request = news_request(false);
    for (auto _ : state) {
        // Connecting and closing sit inside the timed loop, as they are the cost being compared.
        const int fd = connect_to(service.port());
        benchmark::DoNotOptimize(exchange(fd, request));
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WebFreshConnectionRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 50 clients, each on its own kept-alive connection; counts the replies that differ from the
// first one (must stay 0).
void BM_Web50KeptAliveClients(benchmark::State& state) {
    WebService service;
    constexpr int kClients = 50;
    constexpr int kRequestsEach = 100;
    const std::string request = news_request(true);
    const int probe = connect_to(service.port());
    const std::string expected = exchange(probe, request);
    ::close(probe);
    std::atomic<int> odd = 0;
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // The threads share service, request, expected and odd by reference, which holds
            // because they are joined within the iteration. Only odd is written, hence the atomic;
            // each descriptor stays in its own thread.
            clients.emplace_back([&] {
                const int fd = connect_to(service.port());
                for (int i = 0; i < kRequestsEach; ++i) {
                    if (exchange(fd, request) != expected) {
                        ++odd;
                    }
                }
                ::close(fd);
            });
        }
        for (auto& client : clients) {
            client.join();
        }
    }
    // One iteration is 50 × 100 = 5,000 requests, with thread start and connection set-up in its
    // time.
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsEach);
    state.counters["odd_replies"] = odd.load();
}
BENCHMARK(BM_Web50KeptAliveClients)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
