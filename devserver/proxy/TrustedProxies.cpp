/*
 * Settles which address a new connection counts as coming from, then passes the socket on through
 * a callback. Peers outside the configured set go straight through; for the others a shared
 * HeaderRead alternates between parsing and reading until the header is complete, fails or runs
 * out of time. Its pending handlers keep it alive, and the open state of its socket shows whether
 * the outcome is already decided.
 */
#include "devserver/proxy/TrustedProxies.h"

#include <spdlog/spdlog.h>

#include <array>

#include "devserver/proxy/ProxyHeader.h"
#include "devserver/storage/Accounts.h"

namespace devserver::proxy {
namespace {

// Reads exactly the header, under one deadline for all of it.
class HeaderRead : public std::enable_shared_from_this<HeaderRead> {
  public:
    HeaderRead(asio::ip::tcp::socket socket, std::string proxy, PeerKnown done)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          proxy_(std::move(proxy)),
          done_(std::move(done)) {}

    void start(std::chrono::milliseconds deadline) {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this(), deadline] {
            self->timer_.expires_after(deadline);
            // The timer holds only a weak pointer, so it does not prolong the object's life; the
            // pending read does that. A cancelled wait arrives with an error and is ignored.
            self->timer_.async_wait([weak = std::weak_ptr(self)](asio::error_code error) {
                if (auto read = weak.lock(); read && !error) {
                    read->fail("no header in time");
                }
            });
            self->step();
        });
    }

  private:
    void step() {
        const auto result = parse_proxy_header(received_);
        switch (result.status) {
            case ProxyStatus::Invalid:
                fail("a bad header");
                return;
            case ProxyStatus::Complete: {
                // If the timer has already expired and its handler is queued, cancelling is too
                // late; fail() then finds the moved-from socket closed and does nothing.
                timer_.cancel();
                std::string peer = result.source_address
                                       ? storage::normalized_peer_address(*result.source_address)
                                       : proxy_;
                done_(std::move(socket_), std::move(peer));
                return;
            }
            case ProxyStatus::NeedMore:
                break;
        }
        const std::size_t offset = received_.size();
        received_.resize(offset + result.more);
        // The buffer points into received_, which must not be resized until the handler runs. The
        // next step() starts only from that handler, so one read is pending at a time.
        asio::async_read(socket_, asio::buffer(received_.data() + offset, result.more),
                         [self = shared_from_this(), offset](asio::error_code error, std::size_t) {
                             if (error) {
                                 self->received_.resize(offset);
                                 self->fail(error == asio::error::eof ? "closed before a header"
                                                                      : error.message());
                                 return;
                             }
                             self->step();
                         });
    }

    void fail(const std::string& why) {
        // Makes a second failure harmless: closing on timeout aborts the pending read, whose
        // handler then calls this again.
        if (!socket_.is_open()) {
            return;
        }
        spdlog::debug("proxy {}: closing a connection: {}", proxy_, why);
        asio::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

    // Declared before timer_, whose initializer takes the executor from this socket.
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    std::string proxy_;
    PeerKnown done_;
    std::string received_;
};

}  // namespace

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses,
                               std::chrono::milliseconds deadline)
    : deadline_(deadline) {
    for (const auto& text : addresses) {
        asio::error_code error;
        const auto address = asio::ip::make_address(text, error);
        if (error) {
            spdlog::error("proxy: {} is no address; not trusted", text);
            continue;
        }
        // Stored in the same normalized form as the peers looked up, since trusts() compares plain
        // strings.
        addresses_.insert(storage::normalized_peer_address(address.to_string()));
    }
}

void identify_peer(asio::ip::tcp::socket socket, std::string peer, const TrustedProxies& proxies,
                   PeerKnown done) {
    // Here the callback runs before identify_peer returns; for a trusted proxy it may run later.
    if (!proxies.trusts(peer)) {
        done(std::move(socket), std::move(peer));
        return;
    }
    // The deadline is copied, so `proxies` need not outlive this call. start() needs an object
    // already owned by a shared_ptr, hence make_shared.
    std::make_shared<HeaderRead>(std::move(socket), std::move(peer), std::move(done))
        ->start(proxies.deadline());
}

}  // namespace devserver::proxy
