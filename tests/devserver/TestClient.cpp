/*
 * Sends and receives frames over one blocking TCP socket, with every read going through fill()
 * into a single decoder. Connecting sends the preface and then waits up to three seconds for the
 * handshake frame. Bytes that arrive together with the handshake, or while waiting for a close,
 * stay in the decoder for the next receive(). Once fill() has set peer_closed_, nothing clears it
 * and no further read is tried.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace devserver::testing {

namespace rt = platform::realtime;

TestClient::TestClient(std::uint16_t port, const char* source, std::string_view preface) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the kernel picks a free one and only the source address is fixed.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (fd_ >= 0 && (::inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
                     ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
        return;
    }
    send_raw(std::span(reinterpret_cast<const std::uint8_t*>(preface.data()), preface.size()));
    rt::Frame frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        if (decoder_.next(frame) == rt::FrameDecoder::Status::FrameReady) {
            client_id_ = rt::handshake_client_id(frame);
            return;
        }
        // A quiet 100 ms only starts another round; a close ends the wait early, leaving
        // client_id_ empty.
        if (!fill(std::chrono::milliseconds(100)) && peer_closed_) {
            return;
        }
    }
}

TestClient::~TestClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TestClient::send(std::uint16_t tag, std::span<const std::uint8_t> body) {
    const auto frame = rt::encode_frame(0, tag, body);
    send_raw(frame);
}

void TestClient::send_raw(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the whole test process. A send may also take only part of the bytes, hence the
        // loop.
        const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

bool TestClient::fill(std::chrono::milliseconds timeout) {
    if (fd_ < 0 || peer_closed_) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    std::array<std::uint8_t, 8192> buffer{};
    const auto n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // Zero is an orderly close and a negative result an error; both count as closed.
    if (n <= 0) {
        peer_closed_ = true;
        return false;
    }
    decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    return true;
}

std::optional<rt::Frame> TestClient::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    rt::Frame frame;
    for (;;) {
        // Drain the decoder before polling: one read can bring several frames, say a ping and a
        // reply, and the socket may then stay silent.
        while (decoder_.next(frame) == rt::FrameDecoder::Status::FrameReady) {
            if (!frame.is_command() && !frame.is_ping()) {
                return frame;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (!fill(left) && peer_closed_)) {
            return std::nullopt;
        }
    }
}

bool TestClient::closed_by_peer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The close shows only after pending data has been read, so keep filling.
    while (!peer_closed_ && std::chrono::steady_clock::now() < deadline) {
        (void)fill(std::chrono::milliseconds(50));
    }
    return peer_closed_;
}

}  // namespace devserver::testing
