#pragma once

// A small HTTP/1.1 server for the web service: keep-alive connections on a few threads, every
// reply written whole in one go with the small-packet delay off, and limits that hold against
// hostile peers — a deadline for a request's headers and body (a peer that drips bytes is
// dropped when it passes), a cap on the header block, and one cap on the body whether it comes
// sized or chunked (a larger one is refused as soon as it is seen, never read whole first).
// HttpRequestParser.h holds the grammar of what it reads.
//
// Requests are handed to one handler function, on the connection's thread, one at a time per
// connection. What the requests of one peer address cost is charged to its budget by the bytes
// of their replies (AddressBudgets.h); a request from an address in debt is answered once the
// budget allows, and its connection is not read meanwhile.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "devserver/proxy/TrustedProxies.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/web/AddressBudgets.h"
#include "devserver/web/HttpRequestParser.h"  // the form decoding the scripts use too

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
    // A body built once and served to many; when set, body is unused.
    std::shared_ptr<const std::string> shared_body = nullptr;

    [[nodiscard]] std::string_view content() const {
        return shared_body ? std::string_view(*shared_body) : std::string_view(body);
    }
};

struct HttpLimits {
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 64 * 1024;
    // From the moment a request is awaited (also on a kept-alive connection between requests)
    // until its headers are in, again for its body, and for writing the reply.
    std::chrono::milliseconds request_deadline{10'000};
    std::size_t max_connections = 1024;
    // One address cannot take the whole server.
    std::size_t max_connections_per_address = 64;
    // What one address's requests may cost: 2 MiB of replies a second, bursts of 8 MiB.
    BudgetRules budget;
    // Proxies whose connections begin with a PROXY header (TrustedProxies.h); none by default.
    std::vector<std::string> trusted_proxies;
    std::chrono::milliseconds proxy_header_deadline{3000};
};

// The open connections, in all and per peer address, kept under their caps; any thread.
class ConnectionCounts {
  public:
    ConnectionCounts(std::size_t max_total, std::size_t max_per_address)
        : max_total_(max_total), max_per_address_(max_per_address) {}

    // Counts one more connection from address when both caps allow it; false (and nothing
    // counted) when either is reached.
    [[nodiscard]] bool admit(const std::string& address);
    // Gives back what admit() counted.
    void release(const std::string& address);
    [[nodiscard]] std::size_t open() const;

  private:
    std::size_t max_total_;
    std::size_t max_per_address_;
    mutable std::mutex mutex_;
    std::size_t total_ = 0;
    std::unordered_map<std::string, std::size_t> per_address_;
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
    // The kinds of line it writes, for their summaries.
    [[nodiscard]] std::vector<realtime::RateLimitedLog*> logs() {
        return {&accept_failures_, &request_failures_, &refusals_};
    }

    class Connection;

  private:
    void accept();
    void admit(asio::ip::tcp::socket socket, std::string peer);

    Handler handler_;
    HttpLimits limits_;
    proxy::TrustedProxies proxies_;
    std::size_t thread_count_;
    std::uint16_t port_ = 0;
    std::shared_ptr<ConnectionCounts> open_;
    std::shared_ptr<AddressBudgets> budgets_;
    asio::io_context io_;
    // The acceptor, its retry timer and its closing run on this strand: the accept handler and
    // stop() come from different threads of the pool.
    asio::strand<asio::io_context::executor_type> accept_strand_{asio::make_strand(io_)};
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::steady_timer> retry_timer_;
    // What a peer can make the server log, each kind limited.
    realtime::RateLimitedLog accept_failures_{"web: accept failed"};
    realtime::RateLimitedLog request_failures_{"web: request failed"};
    realtime::RateLimitedLog refusals_{"web: connection refused"};
    std::vector<std::thread> threads_;
};

}  // namespace devserver::web
