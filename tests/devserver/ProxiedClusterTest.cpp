// Several delvora-devserver processes on one PostgreSQL database behind HAProxy (TCP mode,
// send-proxy-v2 on both ports), as scripts/cluster runs them: a client through the proxy is seen
// with its own address, and when one process is killed outright its players reconnect through
// the proxy to the others without losing an acknowledged credit. Skipped, saying why, when
// haproxy or PostgreSQL's server programs are missing (DELVORA_REQUIRE_HAPROXY=1 fails instead).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/storage/Database.h"
#include "devserver/web/WebServer.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver::realtime {
namespace {

using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;
using testing::TestClient;
using namespace std::chrono_literals;

bool haproxy_required() {
    const char* required = std::getenv("DELVORA_REQUIRE_HAPROXY");
    return required != nullptr && std::string_view(required) == "1";
}

bool haproxy_installed() {
    return std::system("haproxy -v >/dev/null 2>&1") == 0;
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A program run for the test, its output in a file; killed (if still running) and reaped when
// the object goes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> args;
            for (const auto& arg : argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() { stop(SIGTERM); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    [[nodiscard]] bool running() const {
        return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
    }

  private:
    pid_t pid_ = -1;
};

class ProxiedCluster : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haproxy_installed()) {
            if (haproxy_required()) {
                FAIL() << "required (DELVORA_REQUIRE_HAPROXY=1), but haproxy is not installed";
            }
            GTEST_SKIP() << "skipped: haproxy is not installed (scripts/bootstrap installs it)";
        }
        if (testing::PostgresServer::shared() == nullptr) {
            if (testing::postgres_required()) {
                FAIL() << "required (DELVORA_REQUIRE_POSTGRES=1), but "
                       << testing::PostgresServer::why_unavailable();
            }
            GTEST_SKIP() << "skipped: " << testing::PostgresServer::why_unavailable();
        }
        database_ = testing::PostgresServer::shared()->fresh_database();
        auto migrations = storage::core_migrations();
        for (const auto& migration : web::web_migrations()) {
            migrations.push_back(migration);
        }
        db_ = storage::Database::open(database_, migrations);
        ASSERT_NE(db_, nullptr);
        ASSERT_EQ(admin({"set-setting", "requests_per_second", "100000"}), 0);
        ASSERT_EQ(admin({"set-setting", "request_burst", "100000"}), 0);
        // Every player here comes from one address.
        ASSERT_EQ(admin({"set-setting", "max_connections_per_address", "1000"}), 0);
    }

    int admin(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        admin::AdminContext context{*db_, clock_, out, err};
        return admin::run_admin_command(context, admin::core_admin_commands(), args);
    }

    // Starts `count` server processes trusting the proxy on loopback, then HAProxy before them.
    void start_cluster(int count) {
        std::string servers;
        for (int i = 0; i < count; ++i) {
            const auto out = dir_.path() / ("devserver" + std::to_string(i) + ".out");
            servers_.push_back(std::make_unique<Child>(
                std::vector<std::string>{DELVORA_DEVSERVER_PROGRAM, "--db", database_, "--bind",
                                         "127.0.0.1", "--realtime-port", "0", "--web-port", "0",
                                         "--trusted-proxy", "127.0.0.1"},
                out));
            const auto port = listening_port(out);
            ASSERT_TRUE(port) << "server " << i << " did not start";
            servers += "    server s" + std::to_string(i) + " 127.0.0.1:" + std::to_string(*port) +
                       " check send-proxy-v2 check-send-proxy\n";
        }
        port_ = free_port();
        std::ofstream(dir_.path() / "haproxy.cfg")
            << "global\n    maxconn 4000\n"
            << "defaults\n    mode tcp\n    timeout connect 2s\n    timeout client 1h\n"
            << "    timeout server 1h\n    retries 3\n    option redispatch\n"
            << "    default-server inter 500ms fall 2 rise 1\n"
            << "frontend realtime\n    bind 127.0.0.1:" << port_
            << "\n    default_backend servers\n"
            << "backend servers\n    balance roundrobin\n"
            << servers;
        proxy_ = std::make_unique<Child>(
            std::vector<std::string>{"haproxy", "-f", (dir_.path() / "haproxy.cfg").string()},
            dir_.path() / "haproxy.log");
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (TestClient probe(static_cast<std::uint16_t>(port_)); probe.client_id()) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "haproxy did not start";
    }

    // The servers' and the proxy's last warnings, for a failure's message.
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::ifstream in(entry.path());
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) {
                if (line.find("info") == std::string::npos) {
                    lines.push_back(line);
                }
            }
            all += "\n--- " + entry.path().filename().string() + "\n";
            for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) {
                all += lines[i] + "\n";
            }
        }
        return all;
    }

    // The realtime port a server prints once it listens.
    static std::optional<int> listening_port(const std::filesystem::path& out) {
        const std::regex line("delvora-devserver listening realtime=([0-9]+)");
        for (int attempt = 0; attempt < 300; ++attempt) {
            std::ifstream in(out);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            std::smatch match;
            if (std::regex_search(text, match, line)) {
                return std::stoi(match[1]);
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    platform::testing::TempDir dir_;
    platform::RealClock clock_;
    std::string database_;
    std::unique_ptr<storage::Database> db_;
    std::vector<std::unique_ptr<Child>> servers_;
    std::unique_ptr<Child> proxy_;
    int port_ = 0;
};

// The snapshot's gems (after the name and the ENJ balance), or -1 when the login is refused.
double log_in(TestClient& client, const std::string& email, std::chrono::milliseconds wait = 5s) {
    MessageWriter w;
    w.write_string(email).write_string("1.0.0").write_string("device of " + email);
    client.send(wire(Tag::SET_NAME), w.take());
    const auto reply = client.receive(wait);
    if (!reply || reply->tag != wire(Tag::PLAYER_DATA)) {
        return -1;
    }
    MessageReader r(reply->body);
    std::string name;
    double enj = 0;
    double gems = -1;
    EXPECT_TRUE(r.read_string(name) && r.read_double(enj) && r.read_double(gems));
    return gems;
}

// The gems a CLICK reply reports: acknowledged once it arrives. nullopt without a reply.
std::optional<double> tap(TestClient& client) {
    client.send(wire(Tag::CLICK));
    const auto reply = client.receive(5s);
    if (!reply || reply->tag != wire(Tag::CLICK)) {
        return std::nullopt;
    }
    MessageReader r(reply->body);
    double gems = -1;
    EXPECT_TRUE(r.read_double(gems));
    return gems;
}

TEST_F(ProxiedCluster, AClientThroughTheProxyIsSeenWithItsOwnAddress) {
    start_cluster(2);
    // Sessions are bound to the address they were opened from: only the client's own address
    // logs in, though every connection reaches the servers from the proxy's.
    ASSERT_EQ(admin({"create-account", "ada@example.com", "Ada", "pw"}), 0);
    ASSERT_EQ(admin({"make-session", "ada@example.com", "127.0.0.2"}), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {  // both servers, round robin
        TestClient from_proxy_address(static_cast<std::uint16_t>(port_), "127.0.0.1");
        // A refused login is not answered.
        EXPECT_LT(log_in(from_proxy_address, "ada@example.com", 1s), 0);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestClient from_client(static_cast<std::uint16_t>(port_), "127.0.0.2");
        EXPECT_GE(log_in(from_client, "ada@example.com"), 0) << attempt;
    }
}

TEST_F(ProxiedCluster, PlayersOfAKilledProcessReconnectThroughTheProxyWithEveryCredit) {
    constexpr int kPlayers = 150;
    start_cluster(3);
    struct Player {
        std::string email;
        std::unique_ptr<TestClient> client;
        double acknowledged = 0;
    };
    std::vector<Player> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        auto& p = players[static_cast<std::size_t>(i)];
        p.email = "p" + std::to_string(i) + "@example.com";
        ASSERT_EQ(admin({"create-account", p.email, "P" + std::to_string(i), "pw"}), 0);
        ASSERT_EQ(admin({"make-session", p.email}), 0);
        p.client = std::make_unique<TestClient>(static_cast<std::uint16_t>(port_));
        ASSERT_GE(log_in(*p.client, p.email), 0) << p.email;
    }
    // Two rounds of taps a little over a second apart, so each round is credited.
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            std::this_thread::sleep_for(1100ms);
        }
        for (auto& p : players) {
            const auto gems = tap(*p.client);
            ASSERT_TRUE(gems) << p.email;
            p.acknowledged = *gems;
        }
    }
    servers_[0]->stop(SIGKILL);

    int reconnected = 0;
    for (auto& p : players) {
        if (tap(*p.client)) {
            continue;  // on a process still running
        }
        // The client's reconnect: a new connection through the proxy, which sends it to a
        // process still running, and the same login.
        double gems = -1;
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (gems < 0 && std::chrono::steady_clock::now() < until) {
            p.client = std::make_unique<TestClient>(static_cast<std::uint16_t>(port_));
            gems = log_in(*p.client, p.email);
            if (gems < 0) {
                std::this_thread::sleep_for(200ms);
            }
        }
        ASSERT_GE(gems, 0) << p.email << " could not log in again" << logs();
        EXPECT_GE(gems, p.acknowledged) << p.email << " lost an acknowledged credit";
        ++reconnected;
    }
    // Round robin put a third of the players on the killed process.
    EXPECT_GE(reconnected, kPlayers / 4);
    for (auto& p : players) {
        ASSERT_TRUE(tap(*p.client)) << p.email << " is not served after the kill";
    }
    // The database holds every acknowledged credit too.
    std::scoped_lock lock(db_->mutex());
    for (const auto& p : players) {
        auto stored = db_->prepare(
            "SELECT gems FROM players JOIN accounts ON accounts.id = players.account_id "
            "WHERE accounts.email = ?");
        stored.bind(1, p.email);
        ASSERT_TRUE(stored.step()) << p.email;
        EXPECT_GE(stored.column_double(0), p.acknowledged) << p.email;
    }
}

}  // namespace
}  // namespace devserver::realtime
