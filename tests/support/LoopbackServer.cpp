/*
 * Runs a scripted server on a background thread and gives scripts the means to write and read
 * frames. The constructor listens at once, so a client may connect before the thread reaches
 * accept. FrameSource passes socket bytes to a decoder until a frame is complete, and keeps what
 * is left for the next call. Socket errors end a read or go unreported instead of throwing.
 */
#include "support/LoopbackServer.h"

#include <span>
#include <utility>

namespace platform::testing {

using asio::ip::tcp;

LoopbackServer::LoopbackServer(Script script, int connections)
    : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      thread_([this, script = std::move(script), connections] {
          for (int index = 0; index < connections; ++index) {
              tcp::socket socket(context_);
              asio::error_code ec;
              acceptor_.accept(socket, ec);
              if (ec || stopping_) {
                  return;
              }
              script(socket, index);
          }
      }) {}

LoopbackServer::~LoopbackServer() {
    // Set before the connection below, so that the woken thread sees it and leaves without running
    // the script.
    stopping_ = true;
    asio::error_code ec;
    tcp::socket poke(context_);
    poke.connect(acceptor_.local_endpoint(), ec);
    // Waits for a running script to return, so a script must not outlast its client.
    thread_.join();
}

void send_bytes(tcp::socket& socket, const std::vector<std::uint8_t>& bytes) {
    asio::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
}

void send_message(tcp::socket& socket, std::uint16_t tag, const std::vector<std::uint8_t>& body) {
    send_bytes(socket, realtime::encode_frame(0, tag, body));
}

void wait_for_eof(tcp::socket& socket) {
    std::uint8_t buffer[256];
    asio::error_code ec;
    while (!ec) {
        socket.read_some(asio::buffer(buffer), ec);
    }
}

std::optional<realtime::Frame> FrameSource::next() {
    realtime::Frame frame;
    for (;;) {
        // Asks the decoder before the socket: one read may have brought several frames, and
        // reading first could block with a frame already waiting.
        const auto status = decoder_.next(frame);
        if (status == realtime::FrameDecoder::Status::FrameReady) {
            return frame;
        }
        if (status == realtime::FrameDecoder::Status::Invalid) {
            return std::nullopt;
        }
        std::uint8_t buffer[4096];
        asio::error_code ec;
        const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
        if (ec) {
            return std::nullopt;
        }
        decoder_.feed(std::span(buffer, n));
    }
}

std::vector<realtime::Frame> FrameSource::take(std::size_t count) {
    std::vector<realtime::Frame> frames;
    while (frames.size() < count) {
        auto frame = next();
        if (!frame) {
            break;
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

void FrameSource::drain() {
    while (next()) {
    }
}

bool eventually(const std::function<bool()>& condition, const std::function<void()>& between,
                std::chrono::steady_clock::duration patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Looks before checking the time, so even zero patience gets one look.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
        if (between) {
            between();
        }
    }
    return true;
}

}  // namespace platform::testing
