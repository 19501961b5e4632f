#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/realtime/Framing.h"

namespace devserver::testing {

ScriptedServer::ScriptedServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the kernel for a free port; getsockname then writes the chosen one
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("the scripted server cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

ScriptedServer::~ScriptedServer() {
    ::close(fd_);
}

std::unique_ptr<TestClient> ScriptedServer::accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // poll gives 0 on a timeout and -1 on an error; both end as nullptr.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return nullptr;
    }
    const int connection = ::accept(fd_, nullptr, nullptr);
    return connection < 0 ? nullptr
                          : std::make_unique<TestClient>(TestClient::Accepted{connection});
}

void greet(TestClient& connection, std::uint16_t client_id) {
    connection.send_raw(platform::realtime::encode_handshake(client_id));
}

}  // namespace devserver::testing
