#include "devserver/web/HttpServer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <spdlog/spdlog.h>

#include "devserver/Listen.h"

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

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// The request line and the headers the server acts on.
struct Head {
    std::string method;
    std::string target;
    bool http10 = false;
    std::optional<std::size_t> content_length;
    bool chunked = false;
    bool close = false;
    bool keep_alive = false;  // HTTP/1.0 asked to keep the connection
    bool expect_continue = false;
    bool form_body = false;
    bool bad = false;
    bool unsupported_coding = false;
};

Head parse_head(std::string_view block) {
    Head head;
    const auto line_end = block.find("\r\n");
    const std::string_view line = block.substr(0, line_end);
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    if (first == std::string_view::npos || last == first) {
        head.bad = true;
        return head;
    }
    head.method = std::string(line.substr(0, first));
    head.target = std::string(line.substr(first + 1, last - first - 1));
    const auto version = line.substr(last + 1);
    if (version == "HTTP/1.0") {
        head.http10 = true;
    } else if (version != "HTTP/1.1" || head.target.empty() || head.target.front() != '/') {
        head.bad = true;
        return head;
    }
    std::size_t at = line_end == std::string_view::npos ? block.size() : line_end + 2;
    while (at < block.size()) {
        auto end = block.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        const auto header = block.substr(at, end - at);
        at = end + 2;
        const auto colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            head.bad = true;
            return head;
        }
        const auto name = header.substr(0, colon);
        const auto value = trim(header.substr(colon + 1));
        if (same_text(name, "content-length")) {
            std::size_t length = 0;
            const auto [ptr, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            if (error != std::errc{} || ptr != value.data() + value.size() || value.empty() ||
                (head.content_length && *head.content_length != length)) {
                head.bad = true;
                return head;
            }
            head.content_length = length;
        } else if (same_text(name, "transfer-encoding")) {
            if (same_text(value, "chunked")) {
                head.chunked = true;
            } else {
                head.unsupported_coding = true;
            }
        } else if (same_text(name, "connection")) {
            head.close = head.close || same_text(value, "close");
            head.keep_alive = head.keep_alive || same_text(value, "keep-alive");
        } else if (same_text(name, "expect")) {
            head.expect_continue = same_text(value, "100-continue");
        } else if (same_text(name, "content-type")) {
            const auto type = trim(value.substr(0, value.find(';')));
            head.form_body = same_text(type, "application/x-www-form-urlencoded");
        }
    }
    // A body both sized and chunked is how requests are smuggled past proxies: refused.
    if (head.chunked && head.content_length) {
        head.bad = true;
    }
    return head;
}

enum class Chunks { Complete, NeedMore, TooLarge, Malformed };

// Decodes a chunked body from the start of raw into body; consumed: the bytes it took.
Chunks decode_chunks(std::string_view raw, std::size_t cap, std::string& body,
                     std::size_t& consumed) {
    body.clear();
    std::size_t at = 0;
    for (;;) {
        const auto line_end = raw.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return Chunks::NeedMore;
        }
        const auto size_text = raw.substr(at, std::min(raw.find(';', at), line_end) - at);
        std::size_t size = 0;
        const auto trimmed = trim(size_text);
        if (trimmed.empty() || trimmed.size() > 8) {
            return trimmed.size() > 8 ? Chunks::TooLarge : Chunks::Malformed;
        }
        for (char c : trimmed) {
            const int digit = hex_value(c);
            if (digit < 0) {
                return Chunks::Malformed;
            }
            size = size * 16 + static_cast<std::size_t>(digit);
        }
        if (body.size() + size > cap) {
            return Chunks::TooLarge;
        }
        at = line_end + 2;
        if (size == 0) {
            // Trailers, then an empty line.
            for (;;) {
                const auto end = raw.find("\r\n", at);
                if (end == std::string_view::npos) {
                    return Chunks::NeedMore;
                }
                const bool empty = end == at;
                at = end + 2;
                if (empty) {
                    consumed = at;
                    return Chunks::Complete;
                }
            }
        }
        if (raw.size() < at + size + 2) {
            return Chunks::NeedMore;
        }
        if (raw.substr(at + size, 2) != "\r\n") {
            return Chunks::Malformed;
        }
        body.append(raw.substr(at, size));
        at += size + 2;
    }
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void parse_form_text(std::string_view text, std::multimap<std::string, std::string>& fields) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto pair = text.substr(0, amp);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            fields.emplace(percent_decode(pair.substr(0, eq), true),
                           eq == std::string_view::npos
                               ? std::string{}
                               : percent_decode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp + 1);
    }
}

class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(asio::ip::tcp::socket socket, const Handler& handler, const HttpLimits& limits,
               std::shared_ptr<std::atomic<std::size_t>> open)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          handler_(handler),
          limits_(limits),
          open_(std::move(open)) {}
    ~Connection() { --*open_; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            asio::error_code error;
            // Each reply is one write; waiting to fill a packet only delays it.
            self->socket_.set_option(asio::ip::tcp::no_delay(true), error);
            const auto peer = self->socket_.remote_endpoint(error);
            if (!error) {
                self->peer_ = peer.address().to_string();
            }
            self->await_request();
        });
    }

  private:
    void await_request() {
        head_.reset();
        continue_sent_ = false;
        arm(limits_.request_deadline);
        process();
    }

    // The deadline of what is awaited now; passing it closes the connection.
    void arm(std::chrono::milliseconds limit) {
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
            if (end + 4 > limits_.max_header_bytes) {
                refuse(431);
                return;
            }
            head_ = parse_head(std::string_view(buffer_).substr(0, end));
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
        buffer_.erase(0, head_end_ + consumed);
        answer(std::move(body));
    }

    void ask_for_body() {
        if (head_->expect_continue && !continue_sent_) {
            continue_sent_ = true;
            write("HTTP/1.1 100 Continue\r\n\r\n", false, true);
            return;
        }
        read_more();
    }

    void answer(std::string body) {
        HttpRequest request;
        request.method = head_->method;
        const auto question = head_->target.find('?');
        request.path = percent_decode(std::string_view(head_->target).substr(0, question), false);
        if (question != std::string::npos) {
            parse_form_text(std::string_view(head_->target).substr(question + 1), request.params);
        }
        if (head_->form_body) {
            parse_form_text(body, request.params);
        }
        request.peer_address = peer_;
        HttpResponse response;
        try {
            response = handler_(request);
        } catch (const std::exception& error) {
            // Whatever escapes the handler still ends as a plain empty reply, never a trace.
            spdlog::error("web: {}", error.what());
            response = HttpResponse{};
        }
        const bool keep = head_->http10 ? head_->keep_alive && !head_->close : !head_->close;
        send(response, keep);
    }

    void refuse(int status) {
        HttpResponse response;
        response.status = status;
        send(response, false);
    }

    void send(const HttpResponse& response, bool keep) {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                          std::string(reason(response.status)) + "\r\n";
        out += "Content-Type: " + response.content_type + "\r\n";
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        out += response.body;
        write(std::move(out), keep, false);
    }

    // Writes out whole; then the next request (keep), more of this body (interim) or the end.
    void write(std::string out, bool keep, bool interim) {
        auto data = std::make_shared<std::string>(std::move(out));
        arm(limits_.request_deadline);
        asio::async_write(
            socket_, asio::buffer(*data),
            [self = shared_from_this(), data, keep, interim](asio::error_code error, std::size_t) {
                if (error) {
                    self->close();
                } else if (interim) {
                    self->read_more();
                } else if (keep) {
                    self->await_request();
                } else {
                    asio::error_code ignored;
                    self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                    self->close();
                }
            });
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        asio::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    const Handler& handler_;
    const HttpLimits& limits_;
    std::shared_ptr<std::atomic<std::size_t>> open_;
    std::string peer_;
    std::array<char, 4096> chunk_{};
    std::string buffer_;
    std::optional<Head> head_;
    std::size_t head_end_ = 0;
    bool continue_sent_ = false;
    bool closed_ = false;
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, std::size_t threads)
    : handler_(std::move(handler)),
      limits_(limits),
      thread_count_(std::max<std::size_t>(1, threads)) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(const std::string& bind_address, std::uint16_t port) {
    auto acceptor = open_listener(io_, "web", bind_address, port);
    if (!acceptor) {
        return false;
    }
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
    retry_timer_ = std::make_unique<asio::steady_timer>(io_);
    accept();
    for (std::size_t i = 0; i < thread_count_; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    return true;
}

void HttpServer::accept() {
    acceptor_->async_accept(
        asio::make_strand(io_), [this](asio::error_code error, asio::ip::tcp::socket socket) {
            if (error) {
                if (error == asio::error::operation_aborted || !acceptor_->is_open()) {
                    return;
                }
                // Out of descriptors and the like: try again shortly, not in a busy loop.
                spdlog::warn("web: accept failed: {}", error.message());
                retry_timer_->expires_after(std::chrono::milliseconds(100));
                retry_timer_->async_wait([this](asio::error_code waited) {
                    if (!waited) {
                        accept();
                    }
                });
                return;
            } else if (open_->load() >= limits_.max_connections) {
                asio::error_code ignored;
                socket.close(ignored);
            } else {
                ++*open_;
                std::make_shared<Connection>(std::move(socket), handler_, limits_, open_)->start();
            }
            accept();
        });
}

void HttpServer::stop() {
    if (threads_.empty()) {
        return;
    }
    asio::post(io_, [this] {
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
