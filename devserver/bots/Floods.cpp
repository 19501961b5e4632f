#include "devserver/bots/Floods.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <span>

#include "devserver/realtime/Protocol.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::bots {
namespace {

namespace rt = platform::realtime;
using devserver::realtime::Tag;
using devserver::realtime::wire;

// A blocking connection to a loopback port from a source address, with a receive timeout so
// that a stopping flood is never stuck in a read.
class Connection {
  public:
    Connection(const std::string& host, std::uint16_t port, const std::string& source) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval timeout{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (!source.empty()) {
            address.sin_port = 0;
            ::inet_pton(AF_INET, source.c_str(), &address.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close();
                return;
            }
        }
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool open() const { return fd_ >= 0; }
    bool send(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool send(const std::string& text) {
        return send(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // Some bytes: how many (0 at the end or on an error; -1 when the timeout passed).
    ssize_t receive(std::uint8_t* into, std::size_t size) {
        const ssize_t n = ::recv(fd_, into, size, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return -1;
        }
        return n < 0 ? 0 : n;
    }

  private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
};

// Reads one HTTP reply on a kept-alive connection; its body, or nullopt when it broke off.
std::optional<std::string> read_reply(Connection& connection, const std::atomic<bool>& stopping) {
    std::string reply;
    std::uint8_t buffer[16 * 1024];
    for (;;) {
        const auto head_end = reply.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            const auto at = reply.find("Content-Length: ");
            if (at == std::string::npos || at > head_end) {
                return std::nullopt;
            }
            const std::size_t length = std::stoul(reply.substr(at + 16));
            if (reply.size() >= head_end + 4 + length) {
                return reply.substr(head_end + 4, length);
            }
        }
        const ssize_t n = connection.receive(buffer, sizeof buffer);
        if (n == 0 || (n < 0 && stopping.load())) {
            return std::nullopt;
        }
        if (n > 0) {
            reply.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        }
    }
}

// Reads frames until one of tag arrives; false when the connection broke off first.
bool await_frame(Connection& connection, rt::FrameDecoder& decoder, std::uint16_t tag,
                 std::size_t& frame_bytes, const std::atomic<bool>& stopping) {
    std::uint8_t buffer[64 * 1024];
    rt::Frame frame;
    for (;;) {
        while (decoder.next(frame) == rt::FrameDecoder::Status::FrameReady) {
            if (!frame.is_command() && !frame.is_ping() && frame.tag == tag) {
                frame_bytes = frame.body.size();
                return true;
            }
        }
        const ssize_t n = connection.receive(buffer, sizeof buffer);
        if (n == 0 || (n < 0 && stopping.load())) {
            return false;
        }
        if (n > 0) {
            decoder.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        }
    }
}

void pause_before_reconnect(FloodCounts& counts) {
    counts.reconnects++;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

void Floods::start() {
    for (int i = 0; i < settings_.rankings; ++i) {
        threads_.emplace_back([this, i] { web_rankings_client(i); });
        threads_.emplace_back([this, i] { realtime_rankings_client(i); });
    }
    for (int i = 0; i < settings_.registers; ++i) {
        threads_.emplace_back([this, i] { register_client(i); });
    }
}

void Floods::stop() {
    stopping_ = true;
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void Floods::web_rankings_client(int) {
    const std::string request =
        "GET /zelra_rankings.php HTTP/1.1\r\nHost: " + settings_.host + "\r\n\r\n";
    while (!stopping_) {
        Connection connection(settings_.host, settings_.web_port, {});
        while (!stopping_ && connection.open() && connection.send(request)) {
            const auto body = read_reply(connection, stopping_);
            if (!body) {
                break;
            }
            counts_.web_lists++;
            counts_.web_list_bytes += static_cast<long long>(body->size());
        }
        if (!stopping_) {
            pause_before_reconnect(counts_);
        }
    }
}

void Floods::realtime_rankings_client(int index) {
    rt::MessageWriter login;
    login.write_string(flood_email(index))
        .write_string(settings_.version)
        .write_string("flood-device-" + std::to_string(index));
    const auto login_frame = rt::encode_frame(0, wire(Tag::SET_NAME), login.take());
    const auto rankings_frame = rt::encode_frame(0, wire(Tag::RANKINGS), {});
    while (!stopping_) {
        Connection connection(settings_.host, settings_.realtime_port, {});
        rt::FrameDecoder decoder(64u << 20);  // a whole season's board
        std::size_t bytes = 0;
        bool ok = connection.open() && connection.send(login_frame) &&
                  await_frame(connection, decoder, wire(Tag::PLAYER_DATA), bytes, stopping_);
        while (ok && !stopping_) {
            ok = connection.send(rankings_frame) &&
                 await_frame(connection, decoder, wire(Tag::RANKINGS), bytes, stopping_);
            if (ok) {
                counts_.boards++;
                counts_.board_bytes += static_cast<long long>(bytes);
            }
        }
        if (!stopping_) {
            pause_before_reconnect(counts_);
        }
    }
}

void Floods::register_client(int index) {
    // Each client speaks from an address of its own: 127.0.2.1, 127.0.2.2, ...
    const std::string source = "127.0.2." + std::to_string(1 + index);
    long long serial = 0;
    while (!stopping_) {
        Connection connection(settings_.host, settings_.web_port, source);
        while (!stopping_ && connection.open()) {
            // Names of this run alone: a run after another registers afresh.
            const std::string id = std::to_string(::getpid()) + "x" + std::to_string(index) + "x" +
                                   std::to_string(serial++);
            const std::string body = "username=flood" + id + "&email=flood" + id +
                                     "%40register.invalid&password=pass-" + id;
            const std::string request =
                "POST /zelto_register.php HTTP/1.1\r\nHost: " + settings_.host +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            if (!connection.send(request)) {
                break;
            }
            const auto reply = read_reply(connection, stopping_);
            if (!reply) {
                break;
            }
            if (reply->rfind("Registration Successful", 0) == 0) {
                counts_.registered++;
            } else if (reply->find("Too Many Attempts") != std::string::npos) {
                counts_.refused++;
            } else {
                counts_.other++;
            }
        }
        if (!stopping_) {
            pause_before_reconnect(counts_);
        }
    }
}

}  // namespace devserver::bots
