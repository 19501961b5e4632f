#pragma once

// Several delvora-devserver processes on one PostgreSQL database behind HAProxy (TCP mode,
// send-proxy-v2), as scripts/cluster runs them, for the tests of the cluster. Skipped, saying
// why, when haproxy or PostgreSQL's server programs are missing (DELVORA_REQUIRE_HAPROXY=1 fails
// instead).

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/storage/Database.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver::testing {

// A program run for the test, its output in a file; killed (if still running) and reaped when
// the object goes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& output);
    ~Child() { stop(SIGTERM); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop(int signal);
    // Its exit status once it has ended by itself within the timeout (reaped then); nullopt when
    // it still runs or was ended by a signal.
    [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
};

// Waits up to timeout for a line of the file that starts with prefix; the line, or nullopt.
[[nodiscard]] std::optional<std::string> wait_for_line(const std::filesystem::path& file,
                                                       const std::string& prefix,
                                                       std::chrono::milliseconds timeout);

class ProxiedCluster : public ::testing::Test {
  protected:
    void SetUp() override;

    int admin(std::vector<std::string> args);

    // Starts `count` server processes trusting the proxy on loopback, then HAProxy before them,
    // holding up to `connections` client connections.
    void start_cluster(int count, int connections = 2000);

    // The servers' and the proxy's last warnings, for a failure's message.
    [[nodiscard]] std::string logs() const;

    platform::testing::TempDir dir_;
    platform::RealClock clock_;
    std::string database_;
    std::unique_ptr<storage::Database> db_;
    std::vector<std::unique_ptr<Child>> servers_;
    std::vector<int> server_ports_;  // each server's own realtime port, as servers_
    std::unique_ptr<Child> proxy_;
    int port_ = 0;  // the proxy's
};

}  // namespace devserver::testing
