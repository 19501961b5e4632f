// delvora-bare-server: the anchor the load tool measures the dev server against. It speaks only
// the realtime framing: it greets each connection with the handshake and answers every game frame
// at once with an empty frame of the same tag (a login with the snapshot's tag, so that the load
// tool's bots count it as logged in). No game, no database, no rate limits: what the machine's
// loopback, Asio and the load tool can carry.
//
//   delvora-bare-server [--port N] [--threads T]
//
// It listens on 127.0.0.1 only, prints "delvora-bare-server listening port=N" and runs until
// SIGINT or SIGTERM. Several of them may listen on one port (SO_REUSEPORT: the system shares the
// connections out), so that together they hold more connections than one process may open.

#include <sys/resource.h>

#include <array>
#include <asio.hpp>
#include <csignal>
#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devserver/realtime/Protocol.h"
#include "platform/realtime/Framing.h"

namespace {

namespace rt = platform::realtime;
using asio::ip::tcp;
using devserver::realtime::Tag;
using devserver::realtime::wire;

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, std::uint16_t id) : socket_(std::move(socket)), id_(id) {}

    void start() {
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        queue(rt::encode_handshake(id_));
        read();
    }

  private:
    void read() {
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                           asio::error_code error, std::size_t n) {
            if (error) {
                return;
            }
            self->decoder_.feed(std::span<const std::uint8_t>(self->buffer_.data(), n));
            rt::Frame frame;
            rt::FrameDecoder::Status status;
            while ((status = self->decoder_.next(frame)) == rt::FrameDecoder::Status::FrameReady) {
                if (frame.is_command()) {
                    continue;
                }
                const std::uint16_t tag =
                    frame.tag == wire(Tag::SET_NAME) ? wire(Tag::PLAYER_DATA) : frame.tag;
                self->queue(rt::encode_frame(0, tag, {}));
            }
            if (status == rt::FrameDecoder::Status::Invalid) {
                return;
            }
            self->read();
        });
    }

    void queue(std::vector<std::uint8_t> frame) {
        out_.push_back(std::move(frame));
        if (out_.size() == 1) {
            write();
        }
    }

    void write() {
        asio::async_write(socket_, asio::buffer(out_.front()),
                          [self = shared_from_this()](asio::error_code error, std::size_t) {
                              if (error) {
                                  return;
                              }
                              self->out_.pop_front();
                              if (!self->out_.empty()) {
                                  self->write();
                              }
                          });
    }

    tcp::socket socket_;
    std::uint16_t id_;
    std::array<std::uint8_t, 4096> buffer_{};
    rt::FrameDecoder decoder_{1u << 20};
    std::deque<std::vector<std::uint8_t>> out_;
};

void accept(tcp::acceptor& acceptor, asio::io_context& io, std::uint16_t& next_id) {
    acceptor.async_accept(asio::make_strand(io), [&](asio::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<Connection>(std::move(socket), next_id++)->start();
            if (next_id == 0) {
                next_id = 1;
            }
        } else if (!acceptor.is_open()) {
            return;
        }
        accept(acceptor, io, next_id);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    int threads = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        try {
            if (arg == "--port") {
                port = static_cast<std::uint16_t>(std::stoul(argv[i + 1]));
            } else if (arg == "--threads") {
                threads = std::stoi(argv[i + 1]);
            } else {
                throw std::invalid_argument(arg);
            }
        } catch (const std::exception&) {
            std::cerr << "usage: delvora-bare-server [--port N] [--threads T]\n";
            return 2;
        }
    }
    if (argc % 2 == 0 || threads < 1 || threads > 64) {
        std::cerr << "usage: delvora-bare-server [--port N] [--threads T]\n";
        return 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    asio::io_context io;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    tcp::acceptor acceptor(io, endpoint.protocol());
    acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    std::uint16_t next_id = 1;  // touched only by the accept chain, one at a time
    accept(acceptor, io, next_id);
    std::cout << "delvora-bare-server listening port=" << acceptor.local_endpoint().port()
              << std::endl;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&io] { io.run(); });
    }
    int received = 0;
    sigwait(&stop_signals, &received);
    asio::post(io, [&] {
        asio::error_code ignored;
        acceptor.close(ignored);
    });
    io.stop();
    for (auto& thread : pool) {
        thread.join();
    }
    return 0;
}
