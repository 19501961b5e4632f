#pragma once

// The PROXY protocol header a TCP proxy (HAProxy's send-proxy / send-proxy-v2) puts in front of a
// connection to name the client it stands for: version 1, one text line
// ("PROXY TCP4 203.0.113.7 10.0.0.2 51234 7780\r\n", at most 107 bytes), or version 2, a 16-byte
// binary head (12-byte signature, version and command, family and protocol, a big-endian length)
// and that many bytes of addresses and extensions.
//
// parse_proxy_header() reads the bytes received so far. While the header is incomplete it says how
// many more bytes may be read without reading past its end, so the caller reads exactly the header
// and leaves what follows on the socket for the connection's own protocol. Anything that is not a
// well-formed header of a TCP connection (or a proxy's own LOCAL/UNKNOWN one) is invalid.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver::proxy {

// The longest version 1 line, its CRLF included.
inline constexpr std::size_t kMaxV1Bytes = 107;
// The head of a version 2 header, and the most address and extension bytes accepted after it.
inline constexpr std::size_t kV2HeadBytes = 16;
inline constexpr std::size_t kMaxV2BodyBytes = 1024;

enum class ProxyStatus {
    NeedMore,  // read `more` bytes and ask again
    Invalid,   // not a header this server accepts: close the connection
    Complete,  // the header ends at `consumed`
};

struct ProxyHeaderResult {
    ProxyStatus status = ProxyStatus::NeedMore;
    std::size_t more = 0;      // NeedMore: bytes that can be read without passing the header
    std::size_t consumed = 0;  // Complete: the header's length
    // Complete: the client's address as text ("203.0.113.7", "2001:db8::1") and port; nullopt
    // when the header names no client (a LOCAL command or an UNKNOWN family: the proxy's own
    // connection, such as a health check), and the proxy's address stands.
    std::optional<std::string> source_address;
    std::uint16_t source_port = 0;
};

[[nodiscard]] ProxyHeaderResult parse_proxy_header(std::string_view received);

}  // namespace devserver::proxy
