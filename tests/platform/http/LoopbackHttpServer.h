#pragma once

// An HTTP server on 127.0.0.1 at a port the system picks, running on its own thread for the length
// of a test. Routes are set before it starts, so the handlers never race their registration.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace delvora_test {

class LoopbackHttpServer {
  public:
    explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) {
            thread_ = std::thread([this] { server_.listen_after_bind(); });
        }
    }
    ~LoopbackHttpServer() {
        if (thread_.joinable()) {
            // stop() only takes effect once the accept loop runs.
            while (!server_.is_running()) {
                std::this_thread::yield();
            }
            server_.stop();
            thread_.join();
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] bool ok() const { return port_ > 0; }
    [[nodiscard]] int port() const { return port_; }
    // The base address ("http://127.0.0.1:<port>/").
    [[nodiscard]] std::string base_url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/";
    }
    [[nodiscard]] std::string url(std::string_view path) const {
        return base_url() + std::string(path);
    }

  private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound without listening and released, so a
// connection there is refused. -1 when no socket could be had.
inline int refused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace delvora_test
