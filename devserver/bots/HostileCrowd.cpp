#include "devserver/bots/HostileCrowd.h"

#include <array>
#include <chrono>
#include <fstream>
#include <string>

namespace devserver::bots {

enum class Behaviour { Silent, Drip, Oversized };

class HostileCrowd::Peer : public std::enable_shared_from_this<Peer> {
  public:
    Peer(asio::io_context& io, asio::ip::tcp::endpoint server, Behaviour behaviour,
         std::shared_ptr<Counters> counters)
        : strand_(asio::make_strand(io)),
          socket_(strand_),
          timer_(strand_),
          server_(server),
          behaviour_(behaviour),
          counters_(std::move(counters)) {}

    void start() {
        asio::post(strand_, [self = shared_from_this()] { self->open(); });
    }

    void stop() {
        asio::post(strand_, [self = shared_from_this()] {
            self->stopped_ = true;
            asio::error_code ignored;
            self->timer_.cancel();
            self->socket_.close(ignored);
        });
    }

  private:
    void open() {
        if (stopped_) {
            return;
        }
        socket_ = asio::ip::tcp::socket(strand_);
        socket_.async_connect(server_, [self = shared_from_this()](asio::error_code error) {
            if (error) {
                self->again_later();
                return;
            }
            self->counters_->open++;
            self->connected_ = true;
            self->read();
            self->misbehave();
        });
    }

    // Reads (and drops) the handshake and anything else until the server closes.
    void read() {
        socket_.async_read_some(asio::buffer(sink_),
                                [self = shared_from_this()](asio::error_code error, std::size_t) {
                                    if (error) {
                                        self->closed();
                                        return;
                                    }
                                    self->read();
                                });
    }

    void misbehave() {
        switch (behaviour_) {
            case Behaviour::Silent:
                break;
            case Behaviour::Oversized:
                // A length of 1 MiB: far over what may come before a login.
                send({0x00, 0x10, 0x00, 0x00, 0x00});
                break;
            case Behaviour::Drip:
                drip();
                break;
        }
    }

    void drip() {
        // A frame of 60 bytes, one byte a second: it never completes before the deadline.
        static constexpr std::array<std::uint8_t, 4> kHeader{0x00, 0x00, 0x00, 0x3C};
        const std::uint8_t byte = sent_ < kHeader.size() ? kHeader[sent_] : 0x00;
        ++sent_;
        send({byte});
        timer_.expires_after(std::chrono::seconds(1));
        timer_.async_wait([self = shared_from_this()](asio::error_code error) {
            if (!error && self->connected_) {
                self->drip();
            }
        });
    }

    void send(std::vector<std::uint8_t> bytes) {
        auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
        asio::async_write(socket_, asio::buffer(*buffer),
                          [buffer, self = shared_from_this()](asio::error_code, std::size_t) {});
    }

    void closed() {
        if (!connected_) {
            return;
        }
        connected_ = false;
        counters_->open--;
        if (!stopped_) {
            counters_->closed++;
        }
        asio::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
        again_later();
    }

    void again_later() {
        if (stopped_) {
            return;
        }
        sent_ = 0;
        timer_.expires_after(std::chrono::seconds(1));
        timer_.async_wait([self = shared_from_this()](asio::error_code error) {
            if (!error) {
                self->open();
            }
        });
    }

    asio::strand<asio::io_context::executor_type> strand_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::ip::tcp::endpoint server_;
    Behaviour behaviour_;
    std::shared_ptr<Counters> counters_;
    std::array<std::uint8_t, 256> sink_{};
    std::size_t sent_ = 0;
    bool connected_ = false;
    bool stopped_ = false;
};

HostileCrowd::HostileCrowd(asio::io_context& io, asio::ip::tcp::endpoint server, int size)
    : io_(io), server_(server), size_(size) {}

HostileCrowd::~HostileCrowd() {
    stop();
}

void HostileCrowd::start() {
    constexpr Behaviour kKinds[] = {Behaviour::Silent, Behaviour::Drip, Behaviour::Oversized};
    for (int i = 0; i < size_; ++i) {
        peers_.push_back(std::make_shared<Peer>(io_, server_, kKinds[i % 3], counters_));
        peers_.back()->start();
    }
}

void HostileCrowd::stop() {
    for (auto& peer : peers_) {
        peer->stop();
    }
    peers_.clear();
}

long long resident_bytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long long kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

}  // namespace devserver::bots
