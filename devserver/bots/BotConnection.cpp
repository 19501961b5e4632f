/*
 * Carries one client link from connect to close: it waits for the server's handshake, hands
 * decoded frames to the listener and sends queued frames in order. A finished connect starts the
 * handshake timer and the read loop, which then re-arms itself after each chunk. Pending handlers
 * hold a shared pointer to the connection, so it outlives its owner's pointer until they have run.
 * They test closed_, which is set once and never cleared, because a handler may still run after
 * close().
 */
#include "devserver/bots/BotConnection.h"

namespace devserver::bots {
namespace {

namespace rt = platform::realtime;

}  // namespace

BotConnection::BotConnection(Strand strand, std::weak_ptr<Listener> listener)
    : socket_(strand), handshake_timer_(strand), listener_(std::move(listener)) {}

void BotConnection::open(const asio::ip::tcp::endpoint& server,
                         const std::optional<std::string>& source,
                         std::chrono::milliseconds handshake_wait) {
    asio::error_code error;
    if (source) {
        socket_.open(server.protocol(), error);
        if (!error) {
            // The port is picked at connect time, for this server alone, not reserved at bind.
            socket_.set_option(
                asio::detail::socket_option::boolean<IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT>(true),
                error);
        }
        if (!error) {
            socket_.bind({asio::ip::make_address(*source, error), 0}, error);
        }
    }
    if (error) {
        // Posted, not called directly, so that on_end cannot run inside the listener's own call to
        // open(); Bot::on_end drops its link_ there.
        asio::post(socket_.get_executor(),
                   [self = shared_from_this()] { self->end(End::NotOpened); });
        return;
    }
    socket_.async_connect(
        server, [self = shared_from_this(), handshake_wait](asio::error_code connect_error) {
            if (self->closed_) {
                return;
            }
            if (connect_error) {
                self->end(End::NotOpened);
                return;
            }
            self->handshake_timer_.expires_after(handshake_wait);
            self->handshake_timer_.async_wait([self](asio::error_code timer_error) {
                // Cancelling cannot recall a wait that has already expired and been queued, so
                // greeted_ is tested as well.
                if (!timer_error && !self->greeted_) {
                    self->end(End::HandshakeLate);
                }
            });
            self->read();
        });
}

void BotConnection::send(std::uint16_t tag, std::vector<std::uint8_t> body) {
    if (closed_) {
        return;
    }
    out_.push_back(rt::encode_frame(0, tag, body));
    // Only a frame that finds the queue empty starts a write, since two async_write calls on one
    // socket must not overlap. Of three quick sends, the first starts writing and the handler in
    // write() takes the other two in turn.
    if (out_.size() == 1) {
        write();
    }
}

void BotConnection::close() {
    closed_ = true;
    asio::error_code ignored;
    handshake_timer_.cancel();
    socket_.close(ignored);
}

void BotConnection::read() {
    socket_.async_read_some(
        asio::buffer(buffer_), [self = shared_from_this()](asio::error_code error, std::size_t n) {
            if (self->closed_) {
                return;
            }
            if (error) {
                // Closed before the handshake: the connect did not come through.
                self->end(self->greeted_ ? End::Lost : End::ClosedUngreeted);
                return;
            }
            self->decoder_.feed(std::span<const std::uint8_t>(self->buffer_.data(), n));
            rt::Frame frame;
            auto status = rt::FrameDecoder::Status::NeedMore;
            // A callback may close the connection, as Bot::leave does, so closed_ is tested before
            // each frame and the rest of the chunk is then dropped.
            while (!self->closed_ &&
                   (status = self->decoder_.next(frame)) == rt::FrameDecoder::Status::FrameReady) {
                auto listener = self->listener_.lock();
                if (!listener) {
                    self->close();
                    return;
                }
                if (frame.is_command()) {
                    if (!self->greeted_ && rt::handshake_client_id(frame)) {
                        self->greeted_ = true;
                        self->handshake_timer_.cancel();
                        listener->on_handshake(*self);
                    }
                } else if (self->greeted_) {
                    listener->on_frame(*self, frame);
                }
            }
            if (self->closed_) {
                return;
            }
            if (status == rt::FrameDecoder::Status::Invalid) {
                self->end(End::Lost);
                return;
            }
            self->read();
        });
}

void BotConnection::write() {
    asio::async_write(socket_, asio::buffer(out_.front()),
                      [self = shared_from_this()](asio::error_code error, std::size_t) {
                          if (error || self->closed_) {
                              return;  // the read side tells of a lost connection
                          }
                          // Popped only now because the write was reading this vector's bytes;
                          // push_back on a deque leaves them in place meanwhile.
                          self->out_.pop_front();
                          if (!self->out_.empty()) {
                              self->write();
                          }
                      });
}

void BotConnection::end(End why) {
    if (closed_) {
        return;
    }
    // Closing first makes a second end() return early, so the listener hears of one end at most.
    close();
    if (auto listener = listener_.lock()) {
        listener->on_end(*this, why);
    }
}

}  // namespace devserver::bots
