/*
 * Accepts TCP connections, reads HTTP requests from them, passes the readable ones to a handler
 * and writes the replies. HttpServer runs io_ on its threads: accept() gets a socket,
 * identify_peer finds the client's address, and admit() checks the caps before it starts a
 * Connection. There process() gathers a whole request, answer() calls the handler, and write()
 * leads on to await_request() or close(). Each accepted socket has its own strand, on which its
 * steps and timers run, so a Connection needs no lock; the counts and budgets are shared between
 * connections.
 */
#include "devserver/web/HttpServer.h"

#include <algorithm>
#include <array>
#include <optional>

#include <spdlog/spdlog.h>

#include "devserver/Listen.h"
#include "devserver/storage/Accounts.h"
#include "devserver/web/HttpRequestParser.h"

namespace devserver::web {
namespace {

// Chunk sizes, extensions and trailers may add this much to a chunked body's bytes on the wire.
constexpr std::size_t kChunkedOverheadBytes = 16 * 1024;

std::string_view reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace

// One client connection, kept alive by the shared_ptr its pending callbacks hold; when the last of
// them is gone, the destructor gives its place back to ConnectionCounts. It must be owned by a
// shared_ptr before start(), which calls shared_from_this(). The handler, limits and failure log
// are references into the server, while the counts and budgets are shared and live as long as the
// connection.
class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(asio::ip::tcp::socket socket, const Handler& handler, const HttpLimits& limits,
               realtime::RateLimitedLog& failures, std::shared_ptr<ConnectionCounts> open,
               std::shared_ptr<AddressBudgets> budgets, std::string peer)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          budget_timer_(socket_.get_executor()),
          handler_(handler),
          limits_(limits),
          failures_(failures),
          open_(std::move(open)),
          budgets_(std::move(budgets)),
          peer_(std::move(peer)) {}
    ~Connection() { open_->release(peer_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            asio::error_code error;
            // Each reply is one write; waiting to fill a packet only delays it.
            self->socket_.set_option(asio::ip::tcp::no_delay(true), error);
            self->await_request();
        });
    }

  private:
    // Begins the first request or the next one on a kept connection. process() runs before any
    // read, since buffer_ may already hold a request sent right behind the last one, and a read
    // could then wait for bytes that never come.
    void await_request() {
        head_.reset();
        continue_sent_ = false;
        arm(limits_.request_deadline);
        process();
    }

    // The deadline of what is awaited now; passing it closes the connection.
    void arm(std::chrono::milliseconds limit) {
        // Moving the expiry cancels a wait still pending, which comes back with an error and
        // closes nothing.
        timer_.expires_after(limit);
        timer_.async_wait([self = shared_from_this()](asio::error_code error) {
            if (!error) {
                self->close();
            }
        });
    }

    void read_more() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](asio::error_code error, std::size_t n) {
                                    if (error) {
                                        self->close();
                                        return;
                                    }
                                    self->buffer_.append(self->chunk_.data(), n);
                                    self->process();
                                });
    }

    // Acts on what has arrived: waits for more, answers, or refuses.
    void process() {
        if (closed_) {
            return;
        }
        // head_ stays set while the body arrives, so the head is parsed and checked once per
        // request.
        if (!head_) {
            const auto end = buffer_.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (buffer_.size() > limits_.max_header_bytes) {
                    refuse(431);
                    return;
                }
                read_more();
                return;
            }
            // The head can become complete in the same read that passes the limit, so its size,
            // with the four closing bytes, is tested here too.
            if (end + 4 > limits_.max_header_bytes) {
                refuse(431);
                return;
            }
            head_ = parse_request_head(std::string_view(buffer_).substr(0, end));
            head_end_ = end + 4;
            if (head_->bad) {
                refuse(400);
                return;
            }
            if (head_->unsupported_coding) {
                refuse(501);
                return;
            }
            if (head_->content_length && *head_->content_length > limits_.max_body_bytes) {
                refuse(413);
                return;
            }
            // The body has a deadline of its own.
            arm(limits_.request_deadline);
        }
        std::string body;
        std::size_t consumed = 0;
        // raw points into buffer_, so buffer_ must not change until the body has been copied out
        // below.
        const std::string_view raw = std::string_view(buffer_).substr(head_end_);
        if (head_->chunked) {
            switch (decode_chunks(raw, limits_.max_body_bytes, body, consumed)) {
                case Chunks::TooLarge:
                    refuse(413);
                    return;
                case Chunks::Malformed:
                    refuse(400);
                    return;
                case Chunks::NeedMore:
                    // Long extensions or endless trailers add nothing to body, so the cap in
                    // decode_chunks does not stop them; this limits the bytes received.
                    if (raw.size() > limits_.max_body_bytes + kChunkedOverheadBytes) {
                        refuse(413);
                        return;
                    }
                    ask_for_body();
                    return;
                case Chunks::Complete:
                    break;
            }
        } else {
            const std::size_t length = head_->content_length.value_or(0);
            if (raw.size() < length) {
                ask_for_body();
                return;
            }
            body.assign(raw.substr(0, length));
            consumed = length;
        }
        // Removes just this request; bytes after it stay for await_request().
        buffer_.erase(0, head_end_ + consumed);
        body_ = std::move(body);
        answer();
    }

    // Reached when the body is not whole yet, so a body that came along with its head gets no
    // interim reply. That reply goes out once per request, and reading goes on after it is
    // written.
    void ask_for_body() {
        if (head_->expect_continue && !continue_sent_) {
            continue_sent_ = true;
            write("HTTP/1.1 100 Continue\r\n\r\n", nullptr, false, true);
            return;
        }
        read_more();
    }

    static double now_seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Answers the request read whole (its body in body_) once the address's budget allows.
    void answer() {
        if (closed_) {
            return;
        }
        // Sleeps in steps of at most 1.001 s and then asks again, since other connections may have
        // charged the same address meanwhile: a wait of 3.5 s first sleeps 1.001 s, one of 0.2 s
        // sleeps 0.201 s. timer_ is left alone, so the deadline set when the head was read keeps
        // running and may close the connection first.
        if (const double wait = budgets_->wait_seconds(peer_, now_seconds()); wait > 0) {
            budget_timer_.expires_after(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::min(wait, 1.0) + 0.001)));
            budget_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
                if (!error) {
                    self->answer();
                }
            });
            return;
        }
        std::string body = std::move(body_);
        body_.clear();
        HttpRequest request;
        request.method = head_->method;
        const auto question = head_->target.find('?');
        // Cut at "?" before decoding, so %3F stays part of the path. A "+" is kept here but
        // becomes a space in the query.
        request.path = percent_decode(std::string_view(head_->target).substr(0, question), false);
        if (question != std::string::npos) {
            parse_form_text(std::string_view(head_->target).substr(question + 1), request.params);
        }
        // Query and body fields share one multimap, so a name given in both appears twice. A body
        // of another type is read but not passed on.
        if (head_->form_body) {
            parse_form_text(body, request.params);
        }
        request.peer_address = peer_;
        HttpResponse response;
        try {
            response = handler_(request);
        } catch (const std::exception& error) {
            // Whatever escapes the handler still ends as a plain empty reply, never a trace.
            failures_.error("web: {}", error.what());
            response = HttpResponse{};
        }
        // Charged after the handler because the size is known only now. The reply's head is not
        // counted, and replies from refuse() are not charged.
        budgets_->charge(peer_, response.content().size(), now_seconds());
        // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes unless asked to keep
        // it; "close" wins when both were sent.
        const bool keep = head_->http10 ? head_->keep_alive && !head_->close : !head_->close;
        send(response, keep);
    }

    // Closes after the reply, because the rest of the refused request is not read and would be
    // taken for the start of the next one.
    void refuse(int status) {
        HttpResponse response;
        response.status = status;
        send(response, false);
    }

    void send(const HttpResponse& response, bool keep) {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                          std::string(reason(response.status)) + "\r\n";
        out += "Content-Type: " + response.content_type + "\r\n";
        out += "Content-Length: " + std::to_string(response.content().size()) + "\r\n";
        out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // A shared body is sent from its own memory instead of being copied for each reply.
        if (response.shared_body) {
            write(std::move(out), response.shared_body, keep);
            return;
        }
        out += response.body;
        write(std::move(out), nullptr, keep, false);
    }

    // Writes out (and then a shared body) whole; then the next request (keep), more of this
    // body (interim) or the end.
    void write(std::string out, std::shared_ptr<const std::string> shared, bool keep,
               bool interim = false) {
        // asio does not copy the bytes it writes, so the callback holds data and shared until the
        // write is over.
        auto data = std::make_shared<std::string>(std::move(out));
        std::array<asio::const_buffer, 2> buffers{asio::buffer(*data), asio::const_buffer()};
        if (shared) {
            buffers[1] = asio::buffer(*shared);
        }
        arm(limits_.request_deadline);
        asio::async_write(socket_, buffers,
                          [self = shared_from_this(), data, shared, keep, interim](
                              asio::error_code error, std::size_t) {
                              if (error) {
                                  self->close();
                              } else if (interim) {
                                  self->read_more();
                              } else if (keep) {
                                  self->await_request();
                              } else {
                                  asio::error_code ignored;
                                  self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send,
                                                         ignored);
                                  self->close();
                              }
                          });
    }

    // May be called more than once, as cancelled operations come back with an error and call it
    // again. Cancelling the timers also drops the references their callbacks hold; without it the
    // connection would keep its place until they ran out.
    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        asio::error_code ignored;
        timer_.cancel();
        budget_timer_.cancel();
        socket_.close(ignored);
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer budget_timer_;
    const Handler& handler_;
    const HttpLimits& limits_;
    realtime::RateLimitedLog& failures_;
    std::shared_ptr<ConnectionCounts> open_;
    std::shared_ptr<AddressBudgets> budgets_;
    const std::string peer_;
    std::string body_;  // of the request waiting for its answer
    std::array<char, 4096> chunk_{};
    std::string buffer_;
    std::optional<RequestHead> head_;
    std::size_t head_end_ = 0;
    bool continue_sent_ = false;
    bool closed_ = false;
};

bool ConnectionCounts::admit(const std::string& address) {
    std::scoped_lock lock(mutex_);
    if (total_ >= max_total_) {
        return false;
    }
    // operator[] adds a new address with a count of 0, so with a cap of 0 the refusal has to take
    // the entry out again. With a cap of 2, counts 0 and 1 pass and a third connection is refused.
    auto& count = per_address_[address];
    if (count >= max_per_address_) {
        if (count == 0) {
            per_address_.erase(address);
        }
        return false;
    }
    ++count;
    ++total_;
    return true;
}

// Pairs with one successful admit(). The entry goes at zero, so the map holds just the addresses
// with a connection open and does not grow with each client seen.
void ConnectionCounts::release(const std::string& address) {
    std::scoped_lock lock(mutex_);
    const auto found = per_address_.find(address);
    if (found == per_address_.end()) {
        return;
    }
    --total_;
    if (--found->second == 0) {
        per_address_.erase(found);
    }
}

std::size_t ConnectionCounts::open() const {
    std::scoped_lock lock(mutex_);
    return total_;
}

// At least one thread, since with none nothing would run io_.
HttpServer::HttpServer(Handler handler, HttpLimits limits, std::size_t threads)
    : handler_(std::move(handler)),
      limits_(limits),
      proxies_(limits.trusted_proxies, limits.proxy_header_deadline),
      thread_count_(std::max<std::size_t>(1, threads)),
      open_(std::make_shared<ConnectionCounts>(limits.max_connections,
                                               limits.max_connections_per_address)),
      budgets_(std::make_shared<AddressBudgets>(limits.budget)) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(const std::string& bind_address, std::uint16_t port) {
    auto acceptor = open_listener(io_, "web", bind_address, port);
    if (!acceptor) {
        return false;
    }
    // Read back from the socket because port 0 lets the system choose one.
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
    retry_timer_ = std::make_unique<asio::steady_timer>(accept_strand_);
    // Posted before the threads start, because run() returns at once when io_ has no work.
    asio::post(accept_strand_, [this] { accept(); });
    for (std::size_t i = 0; i < thread_count_; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    return true;
}

// Keeps one accept pending at a time: the callback starts the next, directly or through the retry
// timer, until the acceptor is closed.
void HttpServer::accept() {
    acceptor_->async_accept(
        asio::make_strand(io_),
        asio::bind_executor(
            accept_strand_, [this](asio::error_code error, asio::ip::tcp::socket socket) {
                if (error) {
                    if (error == asio::error::operation_aborted || !acceptor_->is_open()) {
                        return;
                    }
                    // Out of descriptors and the like: try again shortly, not in a busy loop.
                    accept_failures_.warn("web: accept failed: {}", error.message());
                    retry_timer_->expires_after(std::chrono::milliseconds(100));
                    retry_timer_->async_wait([this](asio::error_code waited) {
                        if (!waited) {
                            accept();
                        }
                    });
                    return;
                }
                asio::error_code gone;
                const auto endpoint = socket.remote_endpoint(gone);
                if (gone) {
                    asio::error_code ignored;
                    socket.close(ignored);
                } else {
                    // The caps count the client a trusted proxy names, not the proxy.
                    proxy::identify_peer(
                        std::move(socket),
                        storage::normalized_peer_address(endpoint.address().to_string()), proxies_,
                        [this](asio::ip::tcp::socket known, std::string peer) {
                            admit(std::move(known), std::move(peer));
                        });
                }
                accept();
            }));
}

// Takes the place before the Connection exists, because its destructor gives one back; a
// Connection made for a refused client would lower the counts wrongly.
void HttpServer::admit(asio::ip::tcp::socket socket, std::string peer) {
    if (!open_->admit(peer)) {
        refusals_.warn("web: refused a connection from {} ({} open in all)", peer, open_->open());
        asio::error_code ignored;
        socket.close(ignored);
        return;
    }
    std::make_shared<Connection>(std::move(socket), handler_, limits_, request_failures_, open_,
                                 budgets_, std::move(peer))
        ->start();
}

// An empty threads_ means not started or already stopped, so the destructor can call this again.
// It must not run on one of the server's own threads, which would then join itself. A handler in
// progress is waited for.
void HttpServer::stop() {
    if (threads_.empty()) {
        return;
    }
    asio::post(accept_strand_, [this] {
        asio::error_code ignored;
        acceptor_->close(ignored);
    });
    io_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    port_ = 0;
}

}  // namespace devserver::web
