#pragma once

// A small HTTP/1.1 server for the web service: keep-alive connections on a few threads, every
// reply written whole in one go with the small-packet delay off, and limits that hold against
// hostile peers — a deadline for a request's headers and body (a peer that drips bytes is
// dropped when it passes), a cap on the header block, and one cap on the body whether it comes
// sized or chunked (a larger one is refused as soon as it is seen, never read whole first).
//
// Requests are handed to one handler function, on the connection's thread, one at a time per
// connection.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace devserver::web {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // decoded, without the query
    // The query's fields, and a form body's (application/x-www-form-urlencoded) after them.
    std::multimap<std::string, std::string> params;
    std::string peer_address;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "text/plain";
    std::string body;
};

struct HttpLimits {
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 64 * 1024;
    // From the moment a request is awaited (also on a kept-alive connection between requests)
    // until its headers are in, again for its body, and for writing the reply.
    std::chrono::milliseconds request_deadline{10'000};
    std::size_t max_connections = 1024;
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer(Handler handler, HttpLimits limits, std::size_t threads);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds (port 0 picks a free one) and starts the threads; false after logging why.
    [[nodiscard]] bool start(const std::string& bind_address, std::uint16_t port);
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Closes the listener and every connection and joins the threads; safe to call twice.
    void stop();

    class Connection;

  private:
    void accept();

    Handler handler_;
    HttpLimits limits_;
    std::size_t thread_count_;
    std::uint16_t port_ = 0;
    std::shared_ptr<std::atomic<std::size_t>> open_ = std::make_shared<std::atomic<std::size_t>>(0);
    asio::io_context io_;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::steady_timer> retry_timer_;
    std::vector<std::thread> threads_;
};

// Decodes an application/x-www-form-urlencoded text ("a=1&b=x+y%21") into fields, in order.
void parse_form_text(std::string_view text, std::multimap<std::string, std::string>& fields);
// Percent-decoding; "+" becomes a space only when plus_is_space.
[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace devserver::web
