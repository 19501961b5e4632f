#pragma once

// One client connection: the handshake, frame decoding, dispatch, and an ordered write queue.
// Everything a session does runs on its own strand, so its state needs no lock; other threads
// reach it only through post()ed work (deliver(), sweep(), close()).
//
// A frame over the size limit, a malformed length or a broken ping ends the connection; unknown
// tags and bad bodies do not (the dispatcher ignores them).
//
// What one connection may cost the others is bounded: before it logs in, a frame over
// kMaxFrameBeforeLogin ends it, and so does the login deadline (a connection that drips its bytes
// never gets there); its requests are rate-limited (a token bucket), and a connection over its
// rate is answered later, while it is not read at all, so TCP holds the rest back; a reader that
// does not read its replies is closed past kMaxQueuedBytes. A request is charged by what it
// costs (see CostBudget): one token, or one per kReplyBytesPerToken of its replies. The read buffer
// is small and grows only while a frame needs it.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/realtime/CostBudget.h"
#include "devserver/realtime/Dispatcher.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/realtime/OutFrame.h"
#include "platform/realtime/Framing.h"
#include "platform/time/Clock.h"

namespace devserver::realtime {

class Session;

// The limits a connection lives under (server settings, read by the server).
struct ConnectionRules {
    double login_deadline_seconds = 30;
    double requests_per_second = 20;
    double request_burst = 60;
};

// The lines a connection's ordinary life writes; peers open connections at will, so each kind is
// limited.
struct SessionLogs {
    RateLimitedLog connected{"realtime: client connected"};
    RateLimitedLog logged_in{"realtime: client logged in"};
    // A login or another piece of a connection's database work that the database refused.
    RateLimitedLog database_failed{"realtime: database work failed"};
};

// What a session tells the server about itself.
class SessionRegistry {
  public:
    virtual ~SessionRegistry() = default;
    // session now speaks for account (any older connection of the account stops doing so).
    virtual void bind(std::int64_t account_id, const std::shared_ptr<Session>& session) = 0;
    virtual void unbind(std::int64_t account_id, const Session& session) = 0;
    virtual void remove(const Session& session) = 0;
    // Where sessions report a peer's misbehaviour: once a second at most across all of them, so
    // that a hostile crowd cannot flood the log.
    virtual LogThrottle& misbehaviour_log() = 0;
    // Where sessions report their ordinary life, each kind of line limited.
    virtual SessionLogs& session_logs() = 0;
    // done(true) once the batch of writes is on disk, done(false) when it failed; on any thread.
    virtual void when_durable(std::uint64_t batch, std::function<void(bool)> done) {
        (void)batch;
        done(true);
    }
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    // A connection that has said nothing at all for this long is closed.
    static constexpr std::chrono::seconds kSilenceLimit{600};
    // A client that lets this much output pile up unread is closed.
    static constexpr std::size_t kMaxQueuedBytes = 4u << 20;
    // The largest frame a client may send: requests are short (the game client takes far larger
    // frames from the server; the two limits are separate on purpose).
    static constexpr std::uint32_t kMaxFrameLength = 1u << 20;
    // The largest frame (its length prefix's value) a connection may send before it logs in.
    static constexpr std::uint32_t kMaxFrameBeforeLogin = 64u << 10;
    // What an idle connection reads into; a frame that needs more grows it up to kLargeRead.
    static constexpr std::size_t kSmallRead = 512;
    static constexpr std::size_t kLargeRead = 64u << 10;
    // A request whose replies carry more than this costs one token for each such part.
    static constexpr std::size_t kReplyBytesPerToken = 16u << 10;

    // peer_address: where the socket came from (normalized). database_work: where a login's
    // database part runs, so that a burst of logins waiting for the database keeps no thread of
    // the server's other work (accepting, handshakes, taps, pings) waiting; none: on the
    // session's own strand.
    Session(asio::ip::tcp::socket socket, std::string peer_address, std::uint16_t client_id,
            Dispatcher& dispatcher, const platform::Clock& clock, SessionRegistry& registry,
            const ConnectionRules& rules, asio::any_io_executor database_work = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the handshake and starts reading.
    void start();
    // Thread-safe: queue a message for this connection.
    void deliver(Outgoing message);
    // Thread-safe: the periodic checks (inactivity, the end of a video boost, silence, the login
    // deadline).
    void sweep(platform::UtcTime now, int inactivity_seconds, double login_deadline_seconds);
    // Thread-safe: a prize for the account this connection speaks for; marks it delivered
    // through on_sent when it was queued.
    void deliver_prize(std::int64_t account_id, Outgoing message, std::function<void()> on_sent);
    // Thread-safe: this connection no longer speaks for account (another one logged in).
    void release_account(std::int64_t account_id);
    // Thread-safe: ends the connection.
    void close();

    // Set once; readable from any thread.
    [[nodiscard]] std::uint16_t client_id() const { return client_id_; }
    [[nodiscard]] const std::string& peer_address() const { return peer_address_; }

  private:
    void read();
    void on_read(std::size_t bytes);
    // Handles the complete frames the decoder holds while the rate allows, then reads on.
    void process();
    void wait_for_token();
    // Handles frame_ again shortly (its answer is not ready yet); not read meanwhile.
    void handle_again_later();
    void fit_read_buffer();
    void log_out_keeping_connection();
    void handle(const platform::realtime::Frame& frame);
    // A login message goes to the login executor; true when it went (process() resumes once it
    // is answered, through finish_login()), false when there was nothing to run.
    bool start_login();
    void finish_login(const Dispatcher::PendingLogin& pending, std::optional<LoginResult> outcome,
                      std::int64_t previous_account);
    void queue(OutFrame frame);
    void queue(std::vector<std::uint8_t> frame) { queue(OutFrame(std::move(frame))); }
    // Queues a reply, behind any reply still waiting for its writes to reach the disk.
    void reply(Outgoing message);
    void on_durable(std::uint64_t batch, bool committed);
    void write();
    // While one lives, queued frames wait; they leave together in one write when it goes.
    class HeldWrites {
      public:
        explicit HeldWrites(Session& session) : session_(session) { session_.gathering_ = true; }
        ~HeldWrites();
        HeldWrites(const HeldWrites&) = delete;
        HeldWrites& operator=(const HeldWrites&) = delete;

      private:
        Session& session_;
    };
    void close_now();
    void apply_binding(DispatchResult::Binding binding, std::int64_t previous_account);

    asio::ip::tcp::socket socket_;
    const std::string peer_address_;
    std::uint16_t client_id_;
    Dispatcher& dispatcher_;
    const platform::Clock& clock_;
    SessionRegistry& registry_;
    const ConnectionRules rules_;
    const asio::any_io_executor database_work_;

    platform::realtime::FrameDecoder decoder_{kMaxFrameLength};
    platform::realtime::Frame frame_;
    std::vector<std::uint8_t> read_buffer_ = std::vector<std::uint8_t>(kSmallRead);
    CostBudget budget_;
    std::size_t reply_bytes_ = 0;  // of the request being handled
    double awaiting_login_since_;  // monotonic seconds; meaningful while not logged in
    bool login_running_ = false;   // a login waits on the database thread
    std::unique_ptr<asio::steady_timer> token_timer_;  // made when a connection first runs dry
    bool throttled_ = false;
    bool again_later_ = false;  // frame_ waits to be handled again
    // Replies held back, in order, until the batch each names is on disk (0: none of its own).
    struct Held {
        std::uint64_t batch;
        OutFrame frame;
    };
    std::deque<Held> held_;
    std::uint64_t durable_batch_ = 0;  // the latest batch known to be on disk
    std::deque<OutFrame> write_queue_;
    std::size_t in_flight_ = 0;  // the front of write_queue_ that the running write carries
    std::vector<asio::const_buffer> out_buffers_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool gathering_ = false;
    bool closed_ = false;
    ConnectionState state_;
    std::chrono::steady_clock::time_point last_heard_;
};

}  // namespace devserver::realtime
