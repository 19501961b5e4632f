// The dev server answers a tap batch only once its credit is on disk: killed at any moment
// (SIGKILL, no chance to write anything more), it comes back with every credit it acknowledged.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/Protocol.h"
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

// The test plays three rounds against one database. Each round starts the server program as a
// child process, logs in over a socket, and compares the gems in the login snapshot with the last
// total a tap reply reported. It then taps until a reply shows a higher total, kills the process
// and carries that total into the next round. The account and settings are written straight to the
// database before the first server starts.
constexpr const char* kEmail = "durable@example.com";

// The delvora-devserver program on a database file, in a process of its own.
class ServerProcess {
  public:
    // Blocks until the child has printed its first line or closed its output, then takes the
    // realtime port from that line. The port stays 0 when the pipe, the fork or the exec fails, or
    // when the line names no port, so callers check port() before connecting.
    explicit ServerProcess(const std::string& database) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::freopen("/dev/null", "w", stderr);
            execl(DELVORA_DEVSERVER_PROGRAM, DELVORA_DEVSERVER_PROGRAM, "--db", database.c_str(),
                  "--bind", "127.0.0.1", "--realtime-port", "0", "--web-port", "0", nullptr);
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, and the pipe's closing ends the parent's read.
            _exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now; otherwise a child that died early would
        // leave this read waiting forever.
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) {
            line += c;
        }
        ::close(out[0]);
        const auto at = line.find("realtime=");
        if (at != std::string::npos) {
            // Skips the 9 characters of "realtime="; stoi stops at the first non-digit, so
            // "realtime=40123 x" gives 40123.
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(at + 9)));
        }
    }
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    void kill() {
        // Zero means never started or already reaped, which lets the destructor follow an explicit
        // kill. The test also keeps out a failed fork's -1, which ::kill would take as every
        // process it may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            // Waits for the process to be gone, so the next round's server never overlaps this one
            // on the database.
            waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

  private:
    pid_t pid_ = 0;
    std::uint16_t port_ = 0;
};

// The command's output is discarded; only the returned status, 0 for success, reaches the test.
int admin(storage::Database& db, std::vector<std::string> args) {
    platform::RealClock clock;
    std::ostringstream out;
    std::ostringstream err;
    admin::AdminContext context{db, clock, out, err};
    return admin::run_admin_command(context, admin::core_admin_commands(), args);
}

// The gems of a PLAYER_DATA or CLICK reply (the snapshot's come after the name and ENJ).
double gems_of(const platform::realtime::Frame& frame) {
    MessageReader r(frame.body);
    // Stays -1 if the body is too short, which cannot pass for a credited total.
    double gems = -1;
    if (frame.tag == wire(Tag::PLAYER_DATA)) {
        std::string name;
        double enj = 0;
        EXPECT_TRUE(r.read_string(name) && r.read_double(enj));
    }
    EXPECT_TRUE(r.read_double(gems));
    return gems;
}

TEST(DevServerDurability, EveryAcknowledgedTapSurvivesAKill) {
    platform::testing::TempDir dir{"delvora-durability"};
    const std::string database = testing::test_database(dir.path(), "durable.db");
    {
        // Scoped so that this connection is closed before a server opens the same database.
        auto db = storage::Database::open(database, storage::core_migrations());
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(admin(*db, {"create-account", kEmail, "Durable", "pw"}), 0);
        ASSERT_EQ(admin(*db, {"make-session", kEmail}), 0);
        ASSERT_EQ(admin(*db, {"set-setting", "requests_per_second", "1000"}), 0);
        ASSERT_EQ(admin(*db, {"set-setting", "request_burst", "1000"}), 0);
    }
    double acknowledged = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ServerProcess server(database);
        ASSERT_NE(server.port(), 0) << "the dev server did not start";
        TestClient client(server.port());
        ASSERT_TRUE(client.connected());
        MessageWriter login;
        login.write_string(kEmail).write_string("1.0.0").write_string("durable-device");
        client.send(wire(Tag::SET_NAME), login.take());
        auto snapshot = client.receive();
        ASSERT_TRUE(snapshot && snapshot->tag == wire(Tag::PLAYER_DATA));
        EXPECT_EQ(gems_of(*snapshot), acknowledged) << "an acknowledged credit was lost";

        // Taps until one is credited (batches are spaced by the server's rule), and the server
        // is killed the moment that credit is acknowledged.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        double gems = acknowledged;
        // One batch is in flight at a time, so no credit is left unacknowledged at the kill. After
        // five seconds without a credit the loop gives up and the check after the kill fails.
        while (gems == acknowledged && std::chrono::steady_clock::now() < until) {
            client.send(wire(Tag::CLICK));
            auto reply = client.receive();
            ASSERT_TRUE(reply && reply->tag == wire(Tag::CLICK));
            gems = gems_of(*reply);
            if (gems == acknowledged) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        server.kill();
        ASSERT_GT(gems, acknowledged) << "no tap batch was credited";
        acknowledged = gems;
    }
}

}  // namespace
}  // namespace devserver::realtime
