#include "devserver/bots/BotClient.h"

#include "devserver/realtime/Protocol.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::bots {
namespace {

namespace rt = platform::realtime;
using devserver::realtime::Tag;
using devserver::realtime::wire;

constexpr auto kPingEvery = std::chrono::seconds(5);

}  // namespace

void Stats::add(Kind kind, std::int64_t micros) {
    if (kind != Kind::Login && !steady.load()) {
        return;
    }
    std::scoped_lock lock(mutex_);
    samples_[static_cast<std::size_t>(kind)].push_back(micros);
}

std::array<std::vector<std::int64_t>, kKinds> Stats::take() {
    std::scoped_lock lock(mutex_);
    return std::move(samples_);
}

Bot::Bot(asio::io_context& io, int index, const BotSettings& settings, Stats& stats)
    : socket_(asio::make_strand(io)),
      timer_(socket_.get_executor()),
      tap_timer_(socket_.get_executor()),
      index_(index),
      settings_(settings),
      stats_(stats),
      random_(static_cast<unsigned>(index) * 7919u + 1u) {}

void Bot::start(const asio::ip::tcp::endpoint& endpoint) {
    if (settings_.spread_sources) {
        asio::error_code error;
        socket_.open(endpoint.protocol(), error);
        if (!error) {
            // The port is picked at connect time, for this server alone, not reserved at bind.
            socket_.set_option(
                asio::detail::socket_option::boolean<IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT>(true),
                error);
        }
        if (!error) {
            socket_.bind({asio::ip::make_address(bot_source_address(index_), error), 0}, error);
        }
        if (error) {
            stats_.failed++;
            return;
        }
    }
    socket_.async_connect(endpoint, [self = shared_from_this()](asio::error_code error) {
        if (error) {
            self->stats_.failed++;
            return;
        }
        self->stats_.open++;
        self->read();
    });
}

void Bot::stop() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        asio::error_code ignored;
        self->timer_.cancel();
        self->tap_timer_.cancel();
        self->socket_.close(ignored);
    });
}

void Bot::read() {
    socket_.async_read_some(
        asio::buffer(buffer_), [self = shared_from_this()](asio::error_code error, std::size_t n) {
            if (error) {
                self->stats_.open--;
                if (self->logged_in_) {
                    self->stats_.logged_in--;
                }
                return;
            }
            self->decoder_.feed(std::span<const std::uint8_t>(self->buffer_.data(), n));
            rt::Frame frame;
            while (self->decoder_.next(frame) == rt::FrameDecoder::Status::FrameReady) {
                self->on_frame(frame);
            }
            self->read();
        });
}

void Bot::on_frame(const rt::Frame& frame) {
    if (frame.is_command()) {
        if (rt::handshake_client_id(frame)) {
            send_login();
        }
        return;
    }
    if (frame.tag == wire(Tag::PLAYER_DATA) || frame.tag == wire(Tag::PING_SERVER) ||
        frame.tag == wire(Tag::CLICK)) {
        if (!pending_.empty()) {
            const auto [kind, sent] = pending_.front();
            pending_.pop_front();
            stats_.add(
                kind,
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count());
        }
        if (frame.tag == wire(Tag::PLAYER_DATA) && !logged_in_) {
            logged_in_ = true;
            stats_.logged_in++;
            schedule();
            if (settings_.tap_every_ms > 0) {
                schedule_taps();
            }
        }
    }
}

void Bot::send_login() {
    rt::MessageWriter w;
    const std::string id = std::to_string(index_);
    w.write_string("bot" + id + "@bots.invalid")
        .write_string(settings_.version)
        .write_string("bot-device-" + id);
    send(wire(Tag::SET_NAME), Kind::Login, w.take());
}

// Every request sent here is answered, in order, by one reply.
void Bot::send(std::uint16_t tag, Kind kind, std::vector<std::uint8_t> body) {
    pending_.emplace_back(kind, Clock::now());
    auto frame = std::make_shared<std::vector<std::uint8_t>>(rt::encode_frame(0, tag, body));
    asio::async_write(socket_, asio::buffer(*frame),
                      [frame, self = shared_from_this()](asio::error_code, std::size_t) {});
}

// Every 5 s a ping; about one tap batch in four pings.
void Bot::schedule() {
    // Spread the first ping over the interval so the bots do not ping in lockstep.
    const auto delay = first_ ? std::chrono::milliseconds(random_() % 5000)
                              : std::chrono::milliseconds(kPingEvery);
    first_ = false;
    timer_.expires_after(delay);
    timer_.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error) {
            return;
        }
        self->send(wire(Tag::PING_SERVER), Kind::Ping);
        if (self->settings_.tap_every_ms == 0 && self->random_() % 4 == 0) {
            self->send(wire(Tag::CLICK), Kind::Tap);
        }
        self->schedule();
    });
}

// A tap batch every tap_every_ms milliseconds, the first at a random point of the interval.
void Bot::schedule_taps() {
    const auto every = std::chrono::milliseconds(settings_.tap_every_ms);
    const auto delay = tap_first_ ? std::chrono::milliseconds(random_() % every.count()) : every;
    tap_first_ = false;
    tap_timer_.expires_after(delay);
    tap_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error) {
            return;
        }
        self->send(wire(Tag::CLICK), Kind::Tap);
        self->schedule_taps();
    });
}

}  // namespace devserver::bots
