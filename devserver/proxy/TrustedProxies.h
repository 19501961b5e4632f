#pragma once

// Reading the PROXY header off a freshly accepted socket, for the realtime and web servers alike.
//
// Only connections from a configured proxy address carry one: such a connection must begin with
// a valid header within the deadline, or it is closed; its peer becomes the client the header
// names (or stays the proxy's own address for the proxy's LOCAL/UNKNOWN connections, such as
// health checks). Every other connection is taken as it is, whatever its first bytes are: a
// header from an address that is not a proxy's names nobody.

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace devserver::proxy {

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // Addresses as text ("127.0.0.1", "::1"); one that is no address is left out and logged.
    explicit TrustedProxies(const std::vector<std::string>& addresses,
                            std::chrono::milliseconds deadline = std::chrono::seconds(3));

    [[nodiscard]] bool empty() const { return addresses_.empty(); }
    // peer: the socket's normalized remote address.
    [[nodiscard]] bool trusts(const std::string& peer) const { return addresses_.contains(peer); }
    [[nodiscard]] std::chrono::milliseconds deadline() const { return deadline_; }

  private:
    std::unordered_set<std::string> addresses_;
    std::chrono::milliseconds deadline_{3000};
};

// Called once the connection's peer is known: the socket (with nothing past the header read) and
// the peer address. Not called when the connection was closed for a missing or bad header.
using PeerKnown = std::function<void(asio::ip::tcp::socket, std::string peer)>;

// Takes the accepted socket whose remote address is `peer` (normalized). From a trusted proxy,
// reads its header on the socket's executor first; otherwise hands it on at once.
void identify_peer(asio::ip::tcp::socket socket, std::string peer, const TrustedProxies& proxies,
                   PeerKnown done);

}  // namespace devserver::proxy
