#pragma once

// The hostile half of a load run: connections that never log in and try to hold what the server
// has. A third stay silent, a third drip one byte a second of a frame that never ends, a third
// send a frame too large for a connection that has not logged in. Whichever the server closes is
// opened again (after a second, so the crowd itself never spins), so the crowd stays its size for
// the whole run.

#include <asio.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace devserver::bots {

class HostileCrowd {
  public:
    HostileCrowd(asio::io_context& io, asio::ip::tcp::endpoint server, int size);
    ~HostileCrowd();
    HostileCrowd(const HostileCrowd&) = delete;
    HostileCrowd& operator=(const HostileCrowd&) = delete;

    void start();
    void stop();

    // Connections open now, and how often the server has closed one.
    [[nodiscard]] int open() const { return counters_->open.load(); }
    [[nodiscard]] int closed_by_server() const { return counters_->closed.load(); }

    struct Counters {
        std::atomic<int> open{0};
        std::atomic<int> closed{0};
    };

    class Peer;

  private:
    asio::io_context& io_;
    asio::ip::tcp::endpoint server_;
    int size_;
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
    std::vector<std::shared_ptr<Peer>> peers_;
};

// The resident memory of a process in bytes (from /proc); 0 when it cannot be read.
[[nodiscard]] long long resident_bytes(int pid);

}  // namespace devserver::bots
