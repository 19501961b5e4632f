#include "devserver/realtime/Session.h"

#include <spdlog/spdlog.h>

#include "devserver/storage/Accounts.h"

namespace devserver::realtime {

namespace rt = platform::realtime;

Session::Session(asio::ip::tcp::socket socket, std::uint16_t client_id, Dispatcher& dispatcher,
                 const platform::Clock& clock, SessionRegistry& registry)
    : socket_(std::move(socket)),
      client_id_(client_id),
      dispatcher_(dispatcher),
      clock_(clock),
      registry_(registry),
      last_heard_(std::chrono::steady_clock::now()) {}

Session::~Session() {
    registry_.remove(*this);
}

void Session::start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
        asio::error_code ignored;
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        const auto peer = self->socket_.remote_endpoint(ignored);
        self->state_.peer_address =
            ignored ? std::string() : storage::normalized_peer_address(peer.address().to_string());
        self->queue(rt::encode_handshake(self->client_id_));
        self->read();
    });
}

void Session::read() {
    socket_.async_read_some(asio::buffer(read_buffer_),
                            [self = shared_from_this()](asio::error_code error, std::size_t bytes) {
                                if (error) {
                                    self->close_now();
                                    return;
                                }
                                self->on_read(bytes);
                            });
}

void Session::on_read(std::size_t bytes) {
    last_heard_ = std::chrono::steady_clock::now();
    decoder_.feed(std::span<const std::uint8_t>(read_buffer_.data(), bytes));
    for (;;) {
        const auto status = decoder_.next(frame_);
        if (status == rt::FrameDecoder::Status::Invalid) {
            spdlog::info("realtime: client {} sent a malformed frame; closing", client_id_);
            close_now();
            return;
        }
        if (status == rt::FrameDecoder::Status::NeedMore) {
            break;
        }
        handle(frame_);
        if (closed_) {
            return;
        }
    }
    read();
}

void Session::handle(const rt::Frame& frame) {
    if (frame.is_command()) {
        return;  // the client sends no commands; nothing to act on
    }
    if (frame.is_ping()) {
        const auto code = rt::ping_code(frame);
        if (code && frame.tag == rt::kPingRequestTag) {
            queue(rt::encode_ping(rt::kPingReplyTag, *code));
        }
        return;
    }
    const std::int64_t previous_account = state_.account_id;
    auto result = dispatcher_.handle(state_, frame.tag, frame.body, clock_.utc_now());
    apply_binding(result.binding, previous_account);
    for (auto& message : result.replies) {
        queue(rt::encode_frame(0, wire(message.tag), message.body));
    }
}

void Session::apply_binding(DispatchResult::Binding binding, std::int64_t previous_account) {
    if (binding == DispatchResult::Binding::Bound) {
        if (previous_account != 0 && previous_account != state_.account_id) {
            registry_.unbind(previous_account, *this);
        }
        registry_.bind(state_.account_id, shared_from_this());
    } else if (binding == DispatchResult::Binding::Unbound && previous_account != 0) {
        registry_.unbind(previous_account, *this);
    }
}

void Session::deliver(Outgoing message) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), m = std::move(message)] {
        self->queue(rt::encode_frame(0, wire(m.tag), m.body));
    });
}

void Session::deliver_prize(std::int64_t account_id, Outgoing message,
                            std::function<void()> on_sent) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), account_id,
                                        m = std::move(message), done = std::move(on_sent)] {
        if (self->closed_ || self->state_.account_id != account_id) {
            return;  // logged out meanwhile: the prize waits for the next login
        }
        self->queue(rt::encode_frame(0, wire(m.tag), m.body));
        done();
    });
}

void Session::sweep(platform::UtcTime now, int inactivity_seconds) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), now, inactivity_seconds] {
        if (self->closed_) {
            return;
        }
        auto& state = self->state_;
        if (state.logged_in() && state.video_boost_until_ticks != 0 &&
            now.time_since_epoch().count() >= state.video_boost_until_ticks) {
            state.video_boost_until_ticks = 0;
            self->queue(rt::encode_frame(0, wire(Tag::VIDEO), {}));
        }
        if (state.logged_in() && inactivity_seconds > 0 &&
            now - state.last_activity >= std::chrono::seconds(inactivity_seconds)) {
            // The client keeps its connection after this message and logs in again on it, so
            // the connection stays open; it only stops speaking for the account.
            self->queue(rt::encode_frame(0, wire(Tag::INACTIVITY_DISCONNECT), {}));
            self->registry_.unbind(state.account_id, *self);
            state.log_out();
        }
        if (std::chrono::steady_clock::now() - self->last_heard_ > kSilenceLimit) {
            self->close_now();
        }
    });
}

void Session::queue(std::vector<std::uint8_t> frame) {
    if (closed_) {
        return;
    }
    queued_bytes_ += frame.size();
    if (queued_bytes_ > kMaxQueuedBytes) {
        spdlog::info("realtime: client {} does not read its messages; closing", client_id_);
        close_now();
        return;
    }
    write_queue_.push_back(std::move(frame));
    if (!writing_) {
        write();
    }
}

void Session::write() {
    writing_ = true;
    asio::async_write(socket_, asio::buffer(write_queue_.front()),
                      [self = shared_from_this()](asio::error_code error, std::size_t) {
                          self->writing_ = false;
                          if (error || self->closed_) {
                              self->close_now();
                              return;
                          }
                          self->queued_bytes_ -= self->write_queue_.front().size();
                          self->write_queue_.pop_front();
                          if (!self->write_queue_.empty()) {
                              self->write();
                          }
                      });
}

void Session::release_account(std::int64_t account_id) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), account_id] {
        if (self->state_.account_id == account_id) {
            self->state_.log_out();
        }
    });
}

void Session::close() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close_now(); });
}

void Session::close_now() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (state_.logged_in()) {
        registry_.unbind(state_.account_id, *this);
    }
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

}  // namespace devserver::realtime
