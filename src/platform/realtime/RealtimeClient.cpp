/*
 * Runs one framed TCP connection at a time on a private Asio thread and hands received game
 * messages to subscribed handlers. Calls from other threads are posted to that thread; connect()
 * and disconnect() then wait on a future, while send() returns at once. Bytes go from the socket
 * through the frame decoder to handle_frame(), which answers pings, takes the handshake and passes
 * game messages to deliver(). Handlers that keep message bytes count them in a gate shared with
 * the reader, which stops reading above a limit and is restarted by a release. The atomic state
 * and client id are what other threads see of the connection.
 */
#include "platform/realtime/RealtimeClient.h"

#include <spdlog/spdlog.h>

#include <asio.hpp>
#include <deque>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/realtime/Framing.h"

namespace platform::realtime {

// Copy-on-write list of handlers: delivery takes a snapshot under the lock and calls the handlers
// outside it, so a handler may subscribe or unsubscribe without deadlocking.
class RealtimeClient::Subscribers {
  public:
    using Entry = std::pair<SubscriptionId, std::shared_ptr<const MessageHandler>>;
    using List = std::vector<Entry>;

    // Builds a new list instead of changing the shared one, so a snapshot that deliver() is
    // walking stays as it was. A handler added during a delivery therefore gets its first call
    // with the next message.
    SubscriptionId add(MessageHandler handler) {
        std::lock_guard lock(mutex_);
        auto list = std::make_shared<List>(*list_);
        const SubscriptionId id = next_id_++;
        list->emplace_back(id, std::make_shared<const MessageHandler>(std::move(handler)));
        list_ = std::move(list);
        return id;
    }

    // An unknown id removes nothing. A snapshot taken earlier still owns the removed handler, so a
    // handler that unsubscribes itself is not destroyed while it runs.
    void remove(SubscriptionId id) {
        std::lock_guard lock(mutex_);
        auto list = std::make_shared<List>(*list_);
        std::erase_if(*list, [id](const Entry& e) { return e.first == id; });
        list_ = std::move(list);
    }

    [[nodiscard]] std::shared_ptr<const List> snapshot() const {
        std::lock_guard lock(mutex_);
        return list_;
    }

  private:
    mutable std::mutex mutex_;
    // Removal does not give an id back, so a stale id cannot remove a later handler: after 1 and 2
    // are handed out and 2 is removed, the next is 3.
    SubscriptionId next_id_ = 1;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

// What handlers hold, and the resumption of a read that stopped because they held too much.
class HeldMessage::Gate {
  public:
    explicit Gate(std::size_t limit) : limit_(limit) {}

    // Does not block or refuse: going over the limit only takes effect when the network thread
    // next asks pause_if_over().
    void add(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        held_ += bytes;
    }

    // The bytes must match an earlier add(), or the unsigned count would wrap; HeldMessage pairs
    // the two.
    void release(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
        // Clearing paused_ makes one pause yield one resume. With a limit of 8388608 and 9000000
        // held, releasing 500000 leaves 8500000 and nothing happens; releasing 500000 more leaves
        // 8000000 and posts the resume; later releases post nothing.
        if (paused_ && held_ <= limit_) {
            paused_ = false;
            if (resume_) {
                resume_();  // only posts work to the network thread
            }
        }
    }

    // The network thread asks before each read: true means "stop; resume_ runs when it may go on".
    [[nodiscard]] bool pause_if_over() {
        // Test and flag change under one lock, so a release on another thread cannot slip between
        // them: it either lowers held_ before the test, or finds paused_ set and resumes. Holding
        // exactly the limit does not pause.
        std::lock_guard lock(mutex_);
        paused_ = held_ > limit_;
        return paused_;
    }

    // Because release() calls resume_ under this same mutex, no call of the old function is still
    // running when this returns. For the same reason the function must not call back into the
    // gate.
    void set_resume(std::function<void()> resume) {
        std::lock_guard lock(mutex_);
        resume_ = std::move(resume);
    }

    [[nodiscard]] std::size_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    [[nodiscard]] bool paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }

  private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t held_ = 0;
    bool paused_ = false;
    std::function<void()> resume_;
};

// Counts the bytes from construction to destruction. The shared gate pointer keeps the gate alive
// for a message that is dropped after the client is gone.
HeldMessage::HeldMessage(std::shared_ptr<Gate> gate, std::size_t bytes)
    : gate_(std::move(gate)), bytes_(bytes) {
    gate_->add(bytes_);
}

HeldMessage::~HeldMessage() {
    gate_->release(bytes_);
}

namespace {

using asio::ip::tcp;

// How an attempt ended. Only OpenFailed becomes an error for the caller of
// RealtimeClient::connect(); after the others the caller reads state().
enum class ConnectResult { Connected, TimedOut, Closed, OpenFailed };

// The error is filled in only for OpenFailed; the default value stands for an attempt that closed
// before the handshake.
struct ConnectOutcome {
    ConnectResult result = ConnectResult::Closed;
    asio::error_code error;
};

// The most one read can return, not a limit on frames: a frame of 1 MiB needs at least 16 reads,
// and the decoder keeps the parts between them.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// The Asio side of the client. Every member below the public functions is touched only on the
// network thread; the public functions hand work to that thread with asio::post.
class RealtimeClient::Io {
  public:
    Io(RealtimeClient& owner, std::shared_ptr<HeldMessage::Gate> gate)
        : owner_(owner),
          gate_(std::move(gate)),
          work_(asio::make_work_guard(context_)),
          thread_([this] { run(); }) {
        // release() may run on any thread, so the resume is posted; resume_read() then touches the
        // connection only on the network thread.
        gate_->set_resume([this] { asio::post(context_, [this] { resume_read(); }); });
    }

    ~Io() {
        // Must come before the context goes away, since a later release would otherwise post to a
        // destroyed io_context.
        gate_->set_resume({});  // held messages may outlive the client
        asio::post(context_, [this] { end_current(ConnectionState::Disconnected); });
        work_.reset();  // run() returns once the closed socket's operations have completed
        thread_.join();
    }

    Io(const Io&) = delete;
    Io& operator=(const Io&) = delete;

    [[nodiscard]] bool on_io_thread() const {
        return std::this_thread::get_id() == thread_.get_id();
    }

    // Blocks the calling thread until the attempt ends; the timer bounds the wait.
    ConnectOutcome connect(const tcp::endpoint& endpoint, std::chrono::milliseconds wait) {
        std::promise<ConnectOutcome> promise;
        auto future = promise.get_future();
        asio::post(context_, [this, endpoint, wait, p = std::move(promise)]() mutable {
            begin_connect(endpoint, wait, std::move(p));
        });
        try {
            return future.get();
        } catch (const std::future_error& e) {
            // The attempt was dropped while the client shut down.
            spdlog::info("realtime: the connection attempt ended with the client ({})", e.what());
            return {};
        }
    }

    // From a message handler the work runs in place, because waiting for a posted task would block
    // the thread that has to run it. Other threads wait, which also keeps the captured reference
    // to done valid.
    void close(ConnectionState final_state) {
        if (on_io_thread()) {
            end_current(final_state);
            return;
        }
        std::promise<void> done;
        auto future = done.get_future();
        asio::post(context_, [this, final_state, &done] {
            end_current(final_state);
            done.set_value();
        });
        future.wait();
    }

    void send(std::vector<std::uint8_t> frame) {
        asio::post(context_, [this, f = std::move(frame)]() mutable {
            // Checked again here because the connection may have ended after the caller saw
            // Connected; the frame is then dropped without notice.
            if (current_ && current_->handshaken) {
                queue_write(current_, std::move(f));
            }
        });
    }

  private:
    // State of one attempt and the connection it becomes, created anew for each connect(). Pending
    // completions capture the shared pointer, so the socket and buffers outlive end() until the
    // last of them has run.
    struct Connection {
        explicit Connection(asio::io_context& context)
            : socket(context), handshake_timer(context) {}

        tcp::socket socket;
        asio::steady_timer handshake_timer;
        FrameDecoder decoder{kMaxReceivedFrameLength};
        Frame frame;  // reused for every decoded frame
        std::vector<std::uint8_t> read_buffer = std::vector<std::uint8_t>(kReadChunk);
        std::deque<std::vector<std::uint8_t>> write_queue;
        std::size_t queued_write_bytes = 0;
        // Goes false once, in end(). Completions that arrive later test it first and do nothing.
        bool open = true;
        bool handshaken = false;
        bool read_paused = false;  // waiting for handlers to release what they hold
        std::optional<std::promise<ConnectOutcome>> pending;  // the connect() that waits
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    void run() {
        for (;;) {
            try {
                context_.run();
                return;
            } catch (const std::exception& e) {
                // A failure inside one completion must not end the network thread; the
                // connection it belonged to is closed by its own error path.
                spdlog::error("realtime: a network completion failed: {}", e.what());
            }
        }
    }

    // Answers the waiting connect() at most once. After a successful handshake pending is empty,
    // so the later end() of that connection finds nothing to answer.
    static void resolve(Connection& conn, ConnectOutcome outcome) {
        if (conn.pending) {
            conn.pending->set_value(outcome);
            conn.pending.reset();
        }
    }

    void begin_connect(const tcp::endpoint& endpoint, std::chrono::milliseconds wait,
                       std::promise<ConnectOutcome> promise) {
        if (current_) {
            // A connection that is still open belongs to an earlier attempt: drop it quietly.
            auto old = std::exchange(current_, nullptr);
            // current_ is already null here, so end() does not report this close and the state
            // stays Connecting for the new attempt.
            end(old, ConnectionState::Disconnected);
        }
        auto conn = std::make_shared<Connection>(context_);
        conn->pending = std::move(promise);
        current_ = conn;

        conn->handshake_timer.expires_after(wait);
        conn->handshake_timer.async_wait([this, conn](const asio::error_code& ec) {
            // Cancelling cannot recall an expiry that is already queued, which arrives without an
            // error, so the flags decide whether the wait really ran out. The timer starts before
            // the open and thus covers both the open and the handshake.
            if (!ec && conn->open && !conn->handshaken) {
                end(conn, ConnectionState::Disconnected, {ConnectResult::TimedOut, {}});
            }
        });
        conn->socket.async_connect(endpoint, [this, conn](const asio::error_code& ec) {
            if (!conn->open) {
                return;
            }
            if (ec) {
                end(conn, ConnectionState::Disconnected, {ConnectResult::OpenFailed, ec});
                return;
            }
            asio::error_code ignored;
            // Turns off Nagle's algorithm so that small messages are not held back; the connection
            // works without it, so a failure is ignored.
            conn->socket.set_option(tcp::no_delay(true), ignored);
            start_read(conn);
        });
    }

    // At most one read is outstanding per connection, since read_buffer is reused; the next starts
    // only after on_read() has used the bytes.
    void start_read(const ConnectionPtr& conn) {
        conn->socket.async_read_some(
            asio::buffer(conn->read_buffer),
            [this, conn](const asio::error_code& ec, std::size_t n) { on_read(conn, ec, n); });
    }

    void on_read(const ConnectionPtr& conn, const asio::error_code& ec, std::size_t n) {
        if (!conn->open) {
            return;
        }
        if (ec) {
            end(conn, ConnectionState::Interrupted);  // the peer closed, or the socket failed
            return;
        }
        conn->decoder.feed(std::span(conn->read_buffer).first(n));
        // One read may complete several frames, or none, so decoding goes on until the decoder
        // needs more bytes.
        for (;;) {
            const auto status = conn->decoder.next(conn->frame);
            if (status == FrameDecoder::Status::NeedMore) {
                break;
            }
            if (status == FrameDecoder::Status::Invalid) {
                if (const auto length = conn->decoder.refused_length(); length != 0) {
                    spdlog::warn("realtime: refused a frame of {} bytes (the limit is {}); closing",
                                 length, kMaxReceivedFrameLength);
                } else {
                    spdlog::warn("realtime: the server sent a malformed frame; closing");
                }
                end(conn, ConnectionState::Interrupted);
                return;
            }
            handle_frame(conn);
            if (!conn->open) {
                return;  // a handler disconnected, or the frame broke the protocol
            }
        }
        // Asked after the whole chunk is decoded, so the held bytes can pass the limit by what
        // those frames add.
        if (gate_->pause_if_over()) {
            spdlog::warn(
                "realtime: {} bytes of messages wait for the game; reading stops until it "
                "catches up",
                gate_->held());
            // Set after the gate is armed, yet a resume cannot be missed: it is posted to this
            // thread and runs only after on_read() returns.
            conn->read_paused = true;
            return;
        }
        start_read(conn);
    }

    void resume_read() {
        // A resume may arrive after its connection was closed or replaced. Requiring read_paused
        // keeps it from starting a second read beside one already running.
        if (current_ && current_->open && current_->read_paused) {
            current_->read_paused = false;
            spdlog::info("realtime: the game caught up; reading again");
            start_read(current_);
        }
    }

    void handle_frame(const ConnectionPtr& conn) {
        const Frame& frame = conn->frame;
        if (frame.is_command()) {
            if (frame.tag == kHandshakeTag && !conn->handshaken) {
                const auto id = handshake_client_id(frame);
                if (!id) {
                    end(conn, ConnectionState::Interrupted);
                    return;
                }
                conn->handshaken = true;
                conn->handshake_timer.cancel();
                // The order matters: the id is stored before the state, so a thread that sees
                // Connected reads the new id, and connect() is answered last, so its caller finds
                // both in place.
                owner_.set_client_id(*id);
                owner_.set_state(ConnectionState::Connected);
                resolve(*conn, {ConnectResult::Connected, {}});
            }
            return;  // other commands carry nothing this client acts on
        }
        if (frame.is_ping()) {
            // Pings are answered before the handshake too. Only requests get a reply, with the
            // same code; a ping with another tag is dropped.
            const auto code = ping_code(frame);
            if (code && frame.tag == kPingRequestTag) {
                queue_write(conn, encode_ping(kPingReplyTag, *code));
            }
            return;
        }
        if (conn->handshaken) {
            owner_.deliver(frame.tag, frame.body);
        }
    }

    void queue_write(const ConnectionPtr& conn, std::vector<std::uint8_t> bytes) {
        if (!conn->open) {
            return;
        }
        // The total includes the frame being written, which is subtracted only when its write
        // completes. Reaching exactly kMaxQueuedWriteBytes is accepted.
        if (conn->queued_write_bytes + bytes.size() > kMaxQueuedWriteBytes) {
            spdlog::warn(
                "realtime: the server does not read what it is sent ({} bytes waiting); "
                "closing",
                conn->queued_write_bytes);
            end(conn, ConnectionState::Interrupted);
            return;
        }
        conn->queued_write_bytes += bytes.size();
        conn->write_queue.push_back(std::move(bytes));
        // A size of 1 means no write was in progress. Otherwise the running write's completion
        // takes up the new frame, so writes never overlap and frames keep their order.
        if (conn->write_queue.size() == 1) {
            write_front(conn);
        }
    }

    void write_front(const ConnectionPtr& conn) {
        asio::async_write(conn->socket, asio::buffer(conn->write_queue.front()),
                          [this, conn](const asio::error_code& ec, std::size_t) {
                              // Must come before front() and pop_front(), because end() has
                              // emptied the queue of a closed connection.
                              if (!conn->open) {
                                  return;
                              }
                              if (ec) {
                                  end(conn, ConnectionState::Interrupted);
                                  return;
                              }
                              conn->queued_write_bytes -= conn->write_queue.front().size();
                              conn->write_queue.pop_front();
                              if (!conn->write_queue.empty()) {
                                  write_front(conn);
                              }
                          });
    }

    void end_current(ConnectionState final_state) {
        if (current_) {
            end(current_, final_state);
        }
        // Needed when there is no current connection: disconnect() after an interruption still
        // ends in Disconnected.
        owner_.set_state(final_state);
    }

    // Closes conn once. Only the current connection reports its end through the owner's state.
    // conn is taken by value: it may be current_ itself, which this resets.
    void end(ConnectionPtr conn, ConnectionState final_state,
             ConnectOutcome outcome = {ConnectResult::Closed, {}}) {
        if (!conn->open) {
            return;
        }
        conn->open = false;
        // The state changes before the socket closes, so whoever sees the close sees the state.
        if (conn == current_) {
            current_.reset();
            owner_.set_state(final_state);
        }
        asio::error_code ignored;
        conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
        conn->socket.close(ignored);
        // Without this the waiting timer would keep the connection alive, and hold up the join in
        // ~Io, until the handshake wait ran out.
        conn->handshake_timer.cancel();
        conn->write_queue.clear();
        conn->queued_write_bytes = 0;
        // Last, so that a connect() woken by it finds the socket closed and the state already
        // changed.
        resolve(*conn, outcome);
    }

    RealtimeClient& owner_;
    std::shared_ptr<HeldMessage::Gate> gate_;
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    ConnectionPtr current_;
    std::thread thread_;  // declared last: starts once everything it uses exists
};

// The gate and the subscribers must exist before Io, whose constructor starts the thread that uses
// them.
RealtimeClient::RealtimeClient(std::chrono::milliseconds handshake_wait)
    : handshake_wait_(handshake_wait),
      subscribers_(std::make_unique<Subscribers>()),
      gate_(std::make_shared<HeldMessage::Gate>(kMaxHandOverBytes)),
      io_(std::make_unique<Io>(*this, gate_)) {}

RealtimeClient::~RealtimeClient() {
    io_.reset();  // joins the network thread before the subscribers go away
}

platform::Result<> RealtimeClient::connect(const std::string& ipv4, std::uint16_t port) {
    if (io_->on_io_thread()) {
        throw std::logic_error("RealtimeClient::connect called from a message handler");
    }
    // Held for the whole attempt, so a second connect() waits and then returns at once if the
    // first succeeded; a disconnect() from another thread waits as well.
    std::lock_guard lock(control_mutex_);
    if (is_connected()) {
        return {};
    }
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(ipv4, ec);
    // Returns before the state is touched, so a bad address leaves it as it was.
    if (ec) {
        return fail("not a dotted IPv4 address: \"" + ipv4 + "\"");
    }
    set_state(ConnectionState::Connecting);
    const auto outcome = io_->connect(tcp::endpoint(address, port), handshake_wait_);
    if (outcome.result == ConnectResult::OpenFailed) {
        return fail("cannot open " + ipv4 + ":" + std::to_string(port) + ": " +
                    outcome.error.message());
    }
    return {};
}

void RealtimeClient::disconnect() {
    // Skips control_mutex_: a thread inside connect() may hold it while waiting for this network
    // thread, and locking here would deadlock both.
    if (io_->on_io_thread()) {
        io_->close(ConnectionState::Disconnected);
        return;
    }
    std::lock_guard lock(control_mutex_);
    if (state() != ConnectionState::Disconnected) {
        set_state(ConnectionState::Disconnecting);
    }
    io_->close(ConnectionState::Disconnected);
}

bool RealtimeClient::send(std::uint16_t tag, std::span<const std::uint8_t> body) {
    if (!is_connected() || body.size() > kMaxSendBodySize) {
        return false;
    }
    // The frame is encoded on the calling thread into its own buffer, so body need only stay valid
    // during this call. True means handed to the network thread, not sent.
    io_->send(encode_frame(0, tag, body));
    return true;
}

SubscriptionId RealtimeClient::subscribe(MessageHandler handler) {
    return subscribers_->add(std::move(handler));
}

void RealtimeClient::unsubscribe(SubscriptionId id) {
    subscribers_->remove(id);
}

std::shared_ptr<HeldMessage> RealtimeClient::hold(std::size_t bytes) {
    return std::make_shared<HeldMessage>(gate_, bytes);
}

std::size_t RealtimeClient::held_bytes() const {
    return gate_->held();
}

bool RealtimeClient::reading_paused() const {
    return gate_->paused();
}

// Runs on the network thread, so a slow handler delays reads, writes and ping replies. The
// snapshot keeps the set of handlers fixed for this message, in subscription order.
void RealtimeClient::deliver(std::uint16_t tag, std::span<const std::uint8_t> body) {
    const auto handlers = subscribers_->snapshot();
    for (const auto& entry : *handlers) {
        try {
            (*entry.second)(tag, body);
        } catch (const std::exception& e) {
            // A handler that fails on one message (a short body, say) leaves the connection usable.
            spdlog::warn("realtime: a handler of message {} failed: {}", tag, e.what());
        } catch (...) {
            spdlog::warn("realtime: a handler of message {} failed", tag);
        }
    }
}

}  // namespace platform::realtime
