/*
 * Runs one client connection from handshake to close: bytes read from the socket go through the
 * frame decoder, each frame is answered by the dispatcher, and the replies leave through a write
 * queue. Work continues through one step at a time, a read, a timer or a login on the database
 * executor, and process() is where they all come back together. Replies that depend on a database
 * batch wait in held_ until on_durable() reports it. Calls arriving from outside, such as
 * deliver(), sweep() and close(), are posted to the socket's executor, where the connection's
 * state is handled.
 */
#include "devserver/realtime/Session.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace devserver::realtime {

namespace rt = platform::realtime;

// The login deadline and the request budget both count from construction, not from start().
// Nothing asynchronous begins here, because shared_from_this() does not work until a shared_ptr
// owns the object.
Session::Session(asio::ip::tcp::socket socket, std::string peer_address, std::uint16_t client_id,
                 Dispatcher& dispatcher, const platform::Clock& clock, SessionRegistry& registry,
                 const ConnectionRules& rules, asio::any_io_executor database_work)
    : socket_(std::move(socket)),
      peer_address_(std::move(peer_address)),
      client_id_(client_id),
      dispatcher_(dispatcher),
      clock_(clock),
      registry_(registry),
      rules_(rules),
      database_work_(std::move(database_work)),
      budget_(rules.requests_per_second, rules.request_burst, clock.monotonic_seconds()),
      awaiting_login_since_(clock.monotonic_seconds()),
      last_heard_(std::chrono::steady_clock::now()) {
    // Reads the member, since the parameter of nearly the same name has already been moved from.
    state_.peer_address = peer_address_;
}

// Runs once the last handler holding a shared_ptr has gone. Weak pointers to the session have
// expired by now, so the registry gets a plain reference to identify it by, and the registry must
// outlive every session.
Session::~Session() {
    registry_.remove(*this);
}

// Must be called on a session already owned by a shared_ptr. The handshake is queued before the
// first read, so it goes out ahead of any reply.
void Session::start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
        asio::error_code ignored;
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        self->registry_.session_logs().connected.info("realtime: client {} connected",
                                                      self->client_id_);
        self->queue(rt::encode_handshake(self->client_id_));
        self->read();
    });
}

// At most one read is outstanding: it is started by start() and then only at the end of process(),
// after the earlier one has completed. The captured pointer keeps the session and its buffer alive
// meanwhile. End of stream arrives as an error too and closes the connection.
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
    process();
}

// Handles buffered frames until the decoder needs more bytes. Each way out leaves exactly one
// thing to continue with (a read, a timer or a running login) or a closed session. Leaving with
// none would stall the connection; leaving with two would let process() run again in the middle of
// a frame's handling.
void Session::process() {
    // The replies to every frame handled here leave together.
    const HeldWrites gather(*this);
    for (;;) {
        const auto pending = decoder_.pending_frame_size();
        // Judged from the announced size, before the body has arrived, so a connection that has
        // not logged in cannot make the decoder collect a large frame.
        if (pending && !state_.logged_in() &&
            *pending > rt::kLengthPrefixSize + kMaxFrameBeforeLogin) {
            if (const auto suppressed = registry_.misbehaviour_log().allow()) {
                spdlog::info(
                    "realtime: client {} ({}) sent a frame of {} bytes before logging in; "
                    "closing ({} more closed since the last line)",
                    client_id_, peer_address_, *pending, *suppressed);
            }
            close_now();
            return;
        }
        // The budget is asked only when a whole frame is buffered, and before next() takes it out.
        // A frame that must wait therefore stays in the decoder and is found again when the timer
        // calls process().
        if (pending && decoder_.buffered() >= *pending &&
            !budget_.admits(clock_.monotonic_seconds())) {
            wait_for_token();  // answered later; not read meanwhile, so TCP holds the rest back
            return;
        }
        const auto status = decoder_.next(frame_);
        if (status == rt::FrameDecoder::Status::Invalid) {
            if (const auto suppressed = registry_.misbehaviour_log().allow()) {
                spdlog::info(
                    "realtime: client {} ({}) sent a malformed or oversized frame; "
                    "closing ({} more closed since the last line)",
                    client_id_, peer_address_, *suppressed);
            }
            close_now();
            return;
        }
        if (status == rt::FrameDecoder::Status::NeedMore) {
            break;
        }
        reply_bytes_ = 0;
        // Without a database executor, a login goes through handle() like any other message and
        // runs right here.
        if (database_work_ && !frame_.is_command() && !frame_.is_ping() &&
            Dispatcher::is_login(frame_.tag)) {
            if (start_login()) {
                return;  // not read meanwhile; finish_login() goes on from here
            }
            budget_.spend(request_cost(reply_bytes_, kReplyBytesPerToken));
            continue;
        }
        handle(frame_);
        // Handling can close the session, for instance when a reply overflows the write queue.
        if (closed_) {
            return;
        }
        if (again_later_) {
            handle_again_later();  // charged once it is answered
            return;
        }
        // Charged after handling, because the cost depends on how many reply bytes the frame
        // produced.
        budget_.spend(request_cost(reply_bytes_, kReplyBytesPerToken));
    }
    // Everything buffered has been answered, so the next time the client exceeds its rate counts
    // as a new spell and may be logged again.
    throttled_ = false;
    fit_read_buffer();
    read();
}

// Retries process() once the budget should admit a request. throttled_ keeps one spell of waiting
// to a single log attempt, however many times the timer is set.
void Session::wait_for_token() {
    if (!throttled_) {
        throttled_ = true;
        if (const auto suppressed = registry_.misbehaviour_log().allow()) {
            spdlog::info(
                "realtime: client {} ({}) is over its request rate; its requests wait "
                "({} more since the last line)",
                client_id_, peer_address_, *suppressed);
        }
    }
    if (!token_timer_) {
        token_timer_ = std::make_unique<asio::steady_timer>(socket_.get_executor());
    }
    // The wait is kept between one millisecond and one second: 0 becomes 0.001, so the timer
    // cannot spin, and 2.5 becomes 1.0, after which process() asks the budget again and waits once
    // more if needed.
    const double wait = std::max(0.001, budget_.wait_seconds());
    token_timer_->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(wait, 1.0))));
    token_timer_->async_wait([self = shared_from_this()](asio::error_code error) {
        if (!error && !self->closed_) {
            self->process();
        }
    });
}

// Dispatches the same frame again after 20 ms, and keeps doing so until the dispatcher stops
// asking for it. frame_ must stay untouched until then, which holds because process() has returned
// without starting a read. The timer is shared with wait_for_token(); the two never wait at once.
void Session::handle_again_later() {
    if (!token_timer_) {
        token_timer_ = std::make_unique<asio::steady_timer>(socket_.get_executor());
    }
    token_timer_->expires_after(std::chrono::milliseconds(20));
    token_timer_->async_wait([self = shared_from_this()](asio::error_code error) {
        if (error || self->closed_) {
            return;
        }
        {
            // Its scope ends before process() is called, which makes its own HeldWrites. The
            // destructor clears gathering_ unconditionally, so nested ones would end the gathering
            // early.
            const HeldWrites gather(*self);
            self->again_later_ = false;
            // Bytes from an earlier attempt are dropped, so only the attempt that answers the
            // frame is charged.
            self->reply_bytes_ = 0;
            self->handle(self->frame_);
            if (!self->again_later_) {
                self->budget_.spend(request_cost(self->reply_bytes_, kReplyBytesPerToken));
            }
        }
        if (self->closed_) {
            return;
        }
        if (self->again_later_) {
            self->handle_again_later();
        } else {
            self->process();
        }
    });
}

// Call only while no read is outstanding, since it may replace the buffer a read would write into.
void Session::fit_read_buffer() {
    // A frame whose rest is larger than the small buffer reads in larger pieces; once nothing is
    // pending, the memory of a large frame goes back.
    std::size_t wanted = kSmallRead;
    if (const auto pending = decoder_.pending_frame_size()) {
        // The subtraction is unsigned and relies on the pending frame being incomplete, as it is
        // when process() has run out of whole frames. The size follows what is still missing: a
        // few missing bytes give kSmallRead, a very long remainder gives kLargeRead.
        wanted = std::clamp(*pending - decoder_.buffered(), kSmallRead, kLargeRead);
    }
    if (wanted != read_buffer_.size()) {
        // A new vector instead of a resize, because shrinking a vector keeps its memory.
        read_buffer_ = std::vector<std::uint8_t>(wanted);
    }
    decoder_.release_spare_capacity(kLargeRead);
    if (frame_.body.capacity() > kLargeRead) {
        frame_.body = {};
    }
}

// Answers pings itself and passes other messages to the dispatcher. It sets again_later_ and adds
// to reply_bytes_, which the caller reads afterwards to retry or to charge.
void Session::handle(const rt::Frame& frame) {
    if (frame.is_command()) {
        return;  // the client sends no commands; nothing to act on
    }
    if (frame.is_ping()) {
        const auto code = rt::ping_code(frame);
        if (code && frame.tag == rt::kPingRequestTag) {
            OutFrame pong(rt::encode_ping(rt::kPingReplyTag, *code));
            reply_bytes_ += pong.size();
            // A pong does not overtake replies still waiting for the disk. It joins them with
            // batch 0, meaning it needs no batch of its own and only keeps its place in line.
            if (held_.empty()) {
                queue(std::move(pong));
            } else {
                held_.push_back({0, std::move(pong)});
            }
        }
        return;
    }
    // Taken before dispatching, which may change the account in state_; apply_binding() needs the
    // old one to unbind it.
    const std::int64_t previous_account = state_.account_id;
    auto result = dispatcher_.handle(state_, frame.tag, frame.body, clock_.utc_now());
    again_later_ = result.again_later;
    if (result.binding == DispatchResult::Binding::Bound) {
        // Which message logged the connection in: the first login's SET_NAME, or a RECONNECT_ME.
        registry_.session_logs().logged_in.info(
            "realtime: client {} logged in by {}", client_id_,
            frame.tag == wire(Tag::SET_NAME) ? "SET_NAME" : "RECONNECT_ME");
    }
    apply_binding(result.binding, previous_account);
    for (auto& message : result.replies) {
        reply(std::move(message));
    }
}

// Splits a login in three: begin_login() here, run_login() on the database executor,
// finish_login() back on the socket's executor. False means nothing was started, and process()
// carries on with the next frame. After true, no frame is handled until finish_login() resumes.
bool Session::start_login() {
    auto pending = dispatcher_.begin_login(state_, frame_.tag, frame_.body, clock_.utc_now());
    if (!pending) {
        return false;
    }
    const std::int64_t previous_account = state_.account_id;
    // Keeps sweep() from closing the connection for lateness while the login waits for the
    // database.
    login_running_ = true;
    asio::post(database_work_, [self = shared_from_this(), pending = std::move(*pending),
                                previous_account]() mutable {
        // Stays empty when the database fails, which makes finish_login() close the connection.
        std::optional<LoginResult> outcome;
        try {
            outcome = self->dispatcher_.run_login(pending);
        } catch (const storage::DatabaseError& error) {
            self->registry_.session_logs().database_failed.warn(
                "realtime: client {}: its login failed: {}", self->client_id_, error.what());
        }
        // Fetched first, because the capture in the next statement moves self away.
        auto executor = self->socket_.get_executor();
        asio::post(executor, [self = std::move(self), pending = std::move(pending),
                              outcome = std::move(outcome), previous_account]() mutable {
            self->finish_login(pending, std::move(outcome), previous_account);
        });
    });
    return true;
}

void Session::finish_login(const Dispatcher::PendingLogin& pending,
                           std::optional<LoginResult> outcome, std::int64_t previous_account) {
    login_running_ = false;
    // The connection may have closed while the login ran; its outcome is then dropped and nothing
    // is bound.
    if (closed_) {
        return;
    }
    if (!outcome) {
        close_now();
        return;
    }
    {
        // Ends before process() below, which gathers writes on its own.
        const HeldWrites gather(*this);
        auto result = dispatcher_.finish_login(state_, pending, std::move(*outcome));
        if (result.binding == DispatchResult::Binding::Bound) {
            registry_.session_logs().logged_in.info(
                "realtime: client {} logged in by {}", client_id_,
                pending.with_snapshot ? "SET_NAME" : "RECONNECT_ME");
        }
        apply_binding(result.binding, previous_account);
        for (auto& message : result.replies) {
            reply(std::move(message));
        }
        budget_.spend(request_cost(reply_bytes_, kReplyBytesPerToken));
    }
    if (!closed_) {
        process();  // the frames behind it, then reading on
    }
}

// Sends a reply at once, or holds it until the batch it depends on is on disk. Order is kept: once
// anything is held, later replies queue behind it. With durable_batch_ at 5, a reply needing batch
// 7 is held, and a following one that needs none is held behind it as batch 0; on_durable(7)
// releases both.
void Session::reply(Outgoing message) {
    OutFrame frame = message.prebuilt
                         ? std::move(*message.prebuilt)
                         : OutFrame(rt::encode_frame(0, wire(message.tag), message.body));
    reply_bytes_ += frame.size();
    if (held_.empty() && message.durable_after <= durable_batch_) {
        queue(std::move(frame));
        return;
    }
    const std::uint64_t batch = message.durable_after > durable_batch_ ? message.durable_after : 0;
    held_.push_back({batch, std::move(frame)});
    if (batch != 0) {
        // The weak pointer lets a session end while a batch is pending. The callback only posts,
        // so the held replies are handled on the socket's executor.
        registry_.when_durable(batch, [weak = weak_from_this(), batch](bool committed) {
            if (auto self = weak.lock()) {
                asio::post(self->socket_.get_executor(),
                           [self, batch, committed] { self->on_durable(batch, committed); });
            }
        });
    }
}

void Session::on_durable(std::uint64_t batch, bool committed) {
    if (!committed) {
        // What the held replies report never reached the disk: the client must reload.
        spdlog::warn("realtime: client {}: its writes were lost; closing", client_id_);
        close_now();
        return;
    }
    // The maximum keeps the mark from moving back if a lower batch is reported after a higher one.
    durable_batch_ = std::max(durable_batch_, batch);
    const HeldWrites gather(*this);
    // Stops at the first reply whose batch is still open, even if later ones are ready, so that
    // replies keep their order.
    while (!held_.empty() && held_.front().batch <= durable_batch_) {
        auto frame = std::move(held_.front().frame);
        held_.pop_front();
        queue(std::move(frame));
    }
}

// Brings the registry in line with the connection's account. If account 7 logs in as 9 on the same
// connection, 7 is unbound before 9 is bound; logging in as 7 again only binds. After a logout the
// login deadline starts anew.
void Session::apply_binding(DispatchResult::Binding binding, std::int64_t previous_account) {
    if (binding == DispatchResult::Binding::Bound) {
        if (previous_account != 0 && previous_account != state_.account_id) {
            registry_.unbind(previous_account, *this);
        }
        registry_.bind(state_.account_id, shared_from_this());
    } else if (binding == DispatchResult::Binding::Unbound && previous_account != 0) {
        registry_.unbind(previous_account, *this);
        awaiting_login_since_ = clock_.monotonic_seconds();
    }
}

// For messages that come from outside the connection. They take the same path as replies,
// including the wait for their batch.
void Session::deliver(Outgoing message) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), m = std::move(message)]() mutable {
                   self->reply(std::move(m));
               });
}

// The account is compared when the posted work runs, since the connection may have changed
// accounts after the call. on_sent runs only if the frame was passed to queue(), and not when the
// account no longer matches.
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

// The checks run later on the socket's executor, with the time the caller passed for boosts and
// inactivity. Login lateness and silence use monotonic clocks, so a change of the wall clock does
// not affect them.
void Session::sweep(platform::UtcTime now, int inactivity_seconds, double login_deadline_seconds) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), now, inactivity_seconds, login_deadline_seconds] {
                   if (self->closed_) {
                       return;
                   }
                   // A login that came in time and waits for its turn at the database is
                   // not late.
                   if (!self->state_.logged_in() && !self->login_running_ &&
                       self->clock_.monotonic_seconds() - self->awaiting_login_since_ >
                           login_deadline_seconds) {
                       spdlog::debug("realtime: client {} ({}) did not log in in time; closing",
                                     self->client_id_, self->peer_address_);
                       self->close_now();
                       return;
                   }
                   auto& state = self->state_;
                   if (state.logged_in() && state.video_boost_until_ticks != 0 &&
                       now.time_since_epoch().count() >= state.video_boost_until_ticks) {
                       // Zero stands for no boost, so clearing it makes the end of a boost
                       // reported once instead of on each sweep.
                       state.video_boost_until_ticks = 0;
                       self->queue(rt::encode_frame(0, wire(Tag::VIDEO), {}));
                   }
                   // An inactivity limit of zero or less turns this off. With 300, an account
                   // whose last activity was exactly 300 seconds ago is logged out.
                   if (state.logged_in() && inactivity_seconds > 0 &&
                       now - state.last_activity >= std::chrono::seconds(inactivity_seconds)) {
                       // The client keeps its connection after this message and logs in again on
                       // it, so the connection stays open; it only stops speaking for the account.
                       self->queue(rt::encode_frame(0, wire(Tag::INACTIVITY_DISCONNECT), {}));
                       // Comes before the logout, because it still needs the account in state_.
                       self->registry_.unbind(state.account_id, *self);
                       self->log_out_keeping_connection();
                   }
                   // Any received bytes count here, pings included, so a client that is idle but
                   // still pinging stays connected.
                   if (std::chrono::steady_clock::now() - self->last_heard_ > kSilenceLimit) {
                       self->close_now();
                   }
               });
}

// Changes only this session's state; the registry entry is left to the caller.
void Session::log_out_keeping_connection() {
    state_.log_out();
    // It may log in again on this connection, within the deadline of a new connection.
    awaiting_login_since_ = clock_.monotonic_seconds();
}

// Takes a frame for sending, unless the session is closed. It starts a write only if none is
// running and no HeldWrites is gathering; otherwise the end of either one picks the frame up.
void Session::queue(OutFrame frame) {
    if (closed_) {
        return;
    }
    // One whole frame is always admitted, however large (a long weekly board); only output that
    // piles up behind it counts against the limit.
    queued_bytes_ += frame.size();
    // queued_bytes_ includes frames being written, which stay in the queue until they are done. An
    // empty queue takes a frame even above the limit, but a second frame behind it then closes the
    // connection.
    if (!write_queue_.empty() && queued_bytes_ > kMaxQueuedBytes) {
        if (const auto suppressed = registry_.misbehaviour_log().allow()) {
            spdlog::info(
                "realtime: client {} does not read its messages; closing ({} more "
                "since the last line)",
                client_id_, *suppressed);
        }
        close_now();
        return;
    }
    write_queue_.push_back(std::move(frame));
    if (!writing_ && !gathering_) {
        write();
    }
}

// Sends what was queued while gathering. If a write is already running, its completion handler
// takes the rest instead.
Session::HeldWrites::~HeldWrites() {
    session_.gathering_ = false;
    if (!session_.writing_ && !session_.closed_ && !session_.write_queue_.empty()) {
        session_.write();
    }
}

void Session::write() {
    // Everything queued so far leaves in one write: the replies a batch released together, and
    // whatever else piled up meanwhile.
    writing_ = true;
    // Frames added during the write are not part of it, so the number is remembered for removal.
    // The frames stay at the front of the queue until completion, because the write's buffers must
    // remain valid that long.
    in_flight_ = write_queue_.size();
    out_buffers_.clear();
    for (std::size_t i = 0; i < in_flight_; ++i) {
        write_queue_[i].add_buffers(out_buffers_);
    }
    asio::async_write(socket_, out_buffers_,
                      [self = shared_from_this()](asio::error_code error, std::size_t) {
                          self->writing_ = false;
                          if (error || self->closed_) {
                              self->close_now();
                              return;
                          }
                          for (std::size_t i = 0; i < self->in_flight_; ++i) {
                              self->queued_bytes_ -= self->write_queue_.front().size();
                              self->write_queue_.pop_front();
                          }
                          self->in_flight_ = 0;
                          // While this chain runs, writing_ is set again before anyone else can
                          // start a write, so two writes never interleave on the socket.
                          if (!self->write_queue_.empty()) {
                              self->write();
                          }
                      });
}

// The account is checked again on the executor: if the connection has moved to another account
// meanwhile, that login is left alone.
void Session::release_account(std::int64_t account_id) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), account_id] {
        if (self->state_.account_id == account_id) {
            self->log_out_keeping_connection();
        }
    });
}

void Session::close() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close_now(); });
}

// Can be called repeatedly; only the first call acts. closed_ is set first, so queue() refuses
// further frames. Closing the socket makes outstanding reads and writes finish with an error, and
// cancelling the timer does the same for a wait; as those handlers let go of their pointers, the
// session can be destroyed.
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
    if (token_timer_) {
        token_timer_->cancel();
    }
}

}  // namespace devserver::realtime
