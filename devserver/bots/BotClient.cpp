#include "devserver/bots/BotClient.h"

#include <algorithm>
#include <optional>

#include "devserver/realtime/Protocol.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::bots {
namespace {

namespace rt = platform::realtime;
using devserver::realtime::Tag;
using devserver::realtime::wire;

std::chrono::milliseconds random_part(std::minstd_rand& random, std::chrono::milliseconds of) {
    return std::chrono::milliseconds(of.count() > 0 ? random() % of.count() : 0);
}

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
    : strand_(asio::make_strand(io)),
      ping_timer_(strand_),
      tap_timer_(strand_),
      update_timer_(strand_),
      index_(index),
      settings_(settings),
      stats_(stats),
      random_(static_cast<unsigned>(index) * 7919u + 1u) {}

void Bot::start(const asio::ip::tcp::endpoint& endpoint) {
    endpoint_ = endpoint;
    asio::post(strand_, [self = shared_from_this()] { self->connect(); });
}

void Bot::stop() {
    asio::post(strand_, [self = shared_from_this()] {
        self->phase_ = Phase::Done;
        self->ping_timer_.cancel();
        self->tap_timer_.cancel();
        self->update_timer_.cancel();
        if (self->link_) {
            self->link_->close();
        }
    });
}

BotOutcome Bot::outcome() const {
    BotOutcome o;
    o.index = index_;
    o.reconnects = reconnects_;
    o.reconnect_failures = reconnect_failures_;
    o.in_play = in_play_ ? 1 : 0;
    o.credited = ledger_.credited();
    o.credited_since_rejoin = ledger_.credited_since_rejoin();
    o.longest_outage_ms = longest_outage_ms_;
    o.acknowledged_gems = ledger_.acknowledged_gems();
    return o;
}

void Bot::connect() {
    link_ = std::make_shared<BotConnection>(
        strand_, std::static_pointer_cast<BotConnection::Listener>(shared_from_this()));
    link_->open(endpoint_,
                settings_.spread_sources ? std::optional(bot_source_address(index_)) : std::nullopt,
                settings_.timings.handshake_wait);
}

void Bot::on_handshake(BotConnection& connection) {
    if (&connection != link_.get() || phase_ == Phase::Done) {
        return;
    }
    stats_.open++;
    if (phase_ == Phase::Joining) {
        pending_.emplace_back(Kind::Login, Clock::now());
        send_login(wire(Tag::SET_NAME));
        return;
    }
    // A reconnect: logged back in (no answer when accepted), then the request that reconnected.
    send_login(wire(Tag::RECONNECT_ME));
    rejoining_ = true;
    (void)send(wire(Tag::FETCH_UPDATE), Kind::Update);
}

void Bot::send_login(std::uint16_t tag) {
    rt::MessageWriter w;
    const std::string id = std::to_string(index_);
    w.write_string("bot" + id + "@bots.invalid")
        .write_string(settings_.version)
        .write_string("bot-device-" + id);
    link_->send(tag, w.take());
}

bool Bot::send(std::uint16_t tag, Kind kind, std::vector<std::uint8_t> body) {
    if (!link_ || !link_->greeted()) {
        stats_.dropped++;
        return false;
    }
    pending_.emplace_back(kind, Clock::now());
    link_->send(tag, std::move(body));
    return true;
}

void Bot::on_frame(BotConnection& connection, const rt::Frame& frame) {
    if (&connection != link_.get() || phase_ == Phase::Done) {
        return;
    }
    const std::uint16_t tag = frame.tag;
    if (tag == wire(Tag::INACTIVITY_DISCONNECT) || tag == wire(Tag::VERSION_MISSMATCH) ||
        tag == wire(Tag::DEVICE_ID)) {
        // The client goes back to the title screen: this player stops.
        stats_.logged_out++;
        leave();
        return;
    }
    if (tag == wire(Tag::PLAYER_DATA)) {
        answered(Kind::Login);
        ledger_.on_snapshot(frame.body);
        if (phase_ == Phase::Joining) {
            enter_play();
        }
        return;
    }
    const std::optional<Kind> kind = tag == wire(Tag::PING_SERVER) ? std::optional(Kind::Ping)
                                     : tag == wire(Tag::CLICK)     ? std::optional(Kind::Tap)
                                     : tag == wire(Tag::UPDATE)    ? std::optional(Kind::Update)
                                                                   : std::nullopt;
    if (!kind) {
        return;  // a message the bots do not read
    }
    if (rejoining_) {
        rejoin();
    }
    answered(*kind);
    if (kind == Kind::Tap) {
        const auto before = ledger_.credited();
        ledger_.on_click(frame.body);
        stats_.credited += ledger_.credited() - before;
    } else if (kind == Kind::Update) {
        ledger_.on_update(frame.body);
    }
}

// Every request is answered in order by one reply, unless the server answers nothing (then the
// requests before the one this reply answers are counted unanswered).
void Bot::answered(Kind kind) {
    while (!pending_.empty()) {
        const auto [sent_kind, sent] = pending_.front();
        pending_.pop_front();
        if (sent_kind == kind) {
            stats_.add(
                kind,
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count());
            return;
        }
        stats_.unanswered++;
    }
}

void Bot::on_end(BotConnection& connection, BotConnection::End end) {
    if (&connection != link_.get()) {
        return;
    }
    link_.reset();
    if (phase_ == Phase::Done) {
        return;
    }
    const bool was_open = end == BotConnection::End::Lost;
    if (was_open) {
        stats_.open--;
    }
    if (end == BotConnection::End::HandshakeLate) {
        stats_.handshakes_late++;
    }
    if (phase_ == Phase::Joining) {
        stats_.failed++;
        phase_ = Phase::Done;
        return;
    }
    if (!was_open) {
        // A reconnect that did not come through: its request is dropped.
        ++reconnect_failures_;
        stats_.reconnect_failures++;
        stats_.dropped++;
        return;
    }
    stats_.unanswered += static_cast<int>(pending_.size());
    pending_.clear();
    if (in_play_) {
        in_play_ = false;
        stats_.logged_in--;
        stats_.lost++;
        lost_at_ = Clock::now();
    }
    rejoining_ = false;  // lost again before the server answered: still out since lost_at_
}

void Bot::enter_play() {
    phase_ = Phase::Playing;
    in_play_ = true;
    stats_.logged_in++;
    update_from_ = Clock::now();  // the first snapshot starts the update request's minute
    schedule_pings();
    if (settings_.tap_every_ms > 0) {
        schedule_taps();
    }
    schedule_update();
}

void Bot::rejoin() {
    rejoining_ = false;
    in_play_ = true;
    stats_.logged_in++;
    stats_.reconnects++;
    ++reconnects_;
    const auto outage =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost_at_).count();
    longest_outage_ms_ = std::max<std::int64_t>(longest_outage_ms_, outage);
    ledger_.rejoined();
}

void Bot::leave() {
    if (phase_ == Phase::Joining) {
        stats_.failed++;
    }
    if (in_play_) {
        stats_.logged_in--;
        in_play_ = false;
    }
    phase_ = Phase::Done;
    ping_timer_.cancel();
    tap_timer_.cancel();
    update_timer_.cancel();
    if (link_) {
        link_->close();
        link_.reset();
        stats_.open--;
    }
}

// Every ping_every a ping; about one tap batch in four pings unless the bot taps on its own
// clock.
void Bot::schedule_pings() {
    const auto every = settings_.timings.ping_every;
    // The first is spread over the interval so the bots do not ping in lockstep.
    ping_timer_.expires_after(first_ ? random_part(random_, every) : every);
    first_ = false;
    ping_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error || self->phase_ != Phase::Playing) {
            return;
        }
        (void)self->send(wire(Tag::PING_SERVER), Kind::Ping);
        if (self->settings_.tap_every_ms == 0 && self->random_() % 4 == 0) {
            self->tap();
        }
        self->schedule_pings();
    });
}

// A tap batch every tap_every_ms milliseconds, the first at a random point of the interval.
void Bot::schedule_taps() {
    const auto every = std::chrono::milliseconds(settings_.tap_every_ms);
    tap_timer_.expires_after(tap_first_ ? random_part(random_, every) : every);
    tap_first_ = false;
    tap_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error || self->phase_ != Phase::Playing) {
            return;
        }
        self->tap();
        self->schedule_taps();
    });
}

// A batch that went out puts the update request off (ClientRules.h).
void Bot::tap() {
    if (send(wire(Tag::CLICK), Kind::Tap)) {
        update_from_ = Clock::now();
    }
}

void Bot::schedule_update() {
    update_timer_.expires_at(update_from_ + settings_.timings.update_after);
    update_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error || self->phase_ != Phase::Playing) {
            return;
        }
        if (Clock::now() - self->update_from_ >= self->settings_.timings.update_after) {
            self->update_request();
        }
        self->schedule_update();
    });
}

// The main screen's update request: the one request of the loop that reconnects.
void Bot::update_request() {
    update_from_ = Clock::now();
    if (!link_) {
        connect();  // on the handshake: RECONNECT_ME, then this request
        return;
    }
    // With a reconnect under way (its handshake not come yet) the request is dropped, as the
    // client's connect refuses to start a second one.
    (void)send(wire(Tag::FETCH_UPDATE), Kind::Update);
}

}  // namespace devserver::bots
