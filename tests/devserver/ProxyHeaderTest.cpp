// The PROXY header parser: whole headers of both versions, what it refuses, and that it never
// asks for a byte past a header's end however the bytes arrive.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devserver/proxy/ProxyHeader.h"

namespace devserver::proxy {
namespace {

// The length is given because the fifth byte is a zero: built from the bare literal, the string
// would end after the first four bytes.
const std::string kSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// Takes ints so that values above 0x7F can be listed without a narrowing error. Each keeps its low
// eight bits, so 203 becomes the byte 0xCB, and a 0 is stored like any other byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// A version 2 header: version/command byte, family/protocol byte, then the body (its length is
// written from the body unless `length` says otherwise).
std::string v2(int version_command, int family_protocol, const std::string& body,
               std::optional<std::size_t> length = std::nullopt) {
    // A given length is written as it stands, so a header can announce more than it carries: the
    // two oversize cases send no body at all and must be refused from the head alone.
    const std::size_t n = length.value_or(body.size());
    // The length goes out high byte first: 12 becomes 0, 12 and the UNIX socket body's 216 becomes
    // 0, 0xD8.
    return kSignature +
           bytes({version_command, family_protocol, static_cast<int>(n >> 8),
                  static_cast<int>(n & 0xFF)}) +
           body;
}

// Source address, destination address, then their ports, high byte first: 0xC822 is 51234 and
// 0x1E64 is 7780. That is twelve bytes, so substr(0, 11) cuts the destination port in half.
const std::string kInet4Body = bytes({203, 0, 113, 7, 10, 0, 0, 2, 0xC8, 0x22, 0x1E, 0x64});
// Two addresses of 16 bytes and two ports of 2 make 36 bytes; the IPv6 case that is cut short
// passes the 12-byte IPv4 body instead.
std::string inet6_body() {
    // 4 + 11 + 1 bytes: the zeros between are what the expected text form shortens to "::".
    std::string body = bytes({0x20, 0x01, 0x0d, 0xb8}) + std::string(11, '\0') + bytes({1});
    body += std::string(15, '\0') + bytes({2});
    return body + bytes({0x01, 0xBB, 0x1E, 0x64});
}

// One input with the answer wanted for it. The source and port are compared only when the status
// is Complete.
struct Case {
    const char* name;
    std::string input;
    ProxyStatus status;
    std::optional<std::string> source;  // Complete: the client named, if any
    std::uint16_t port = 0;
};

std::vector<Case> cases() {
    // 11 + 39 + 1 + 39 + 1 + 5 + 1 + 5 + 2 = 104 bytes, still under the limit of 107. Only an
    // UNKNOWN line can get past the limit and still end properly: 14 + 92 + 2 = 108 below.
    const std::string longest_v1 =
        "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
        "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
    // Both tests run over this table, so a new row is checked whole and piece by piece. A Complete
    // row must hold one header and nothing after it, since its size is taken as the header's
    // length; a NeedMore row must be a true beginning of a header.
    return {
        {"v1 TCP4", "PROXY TCP4 203.0.113.7 10.0.0.2 51234 7780\r\n", ProxyStatus::Complete,
         "203.0.113.7", 51234},
        {"v1 TCP6 in canonical form", "PROXY TCP6 2001:DB8:0:0::1 ::1 443 7780\r\n",
         ProxyStatus::Complete, "2001:db8::1", 443},
        {"v1 the longest line", longest_v1, ProxyStatus::Complete,
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535},
        {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", ProxyStatus::Complete, std::nullopt, 0},
        {"v1 UNKNOWN with addresses", "PROXY UNKNOWN ::1 ::1 1 2\r\n", ProxyStatus::Complete,
         std::nullopt},
        {"v1 a line over 107 bytes", "PROXY UNKNOWN " + std::string(92, 'x') + "\r\n",
         ProxyStatus::Invalid, std::nullopt, 0},
        {"v1 no CRLF within 107 bytes", "PROXY TCP4 " + std::string(100, '1'), ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 a lone LF", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2\n", ProxyStatus::Invalid, std::nullopt, 0},
        {"v1 a CR inside", "PROXY TCP4 1.2.3.4\r 5.6.7.8 1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 lower case", "proxy TCP4 1.2.3.4 5.6.7.8 1 2\r\n", ProxyStatus::Invalid, std::nullopt,
         0},
        {"v1 unknown protocol", "PROXY UDP4 1.2.3.4 5.6.7.8 1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 IPv6 address under TCP4", "PROXY TCP4 ::1 ::1 1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 IPv4 address under TCP6", "PROXY TCP6 1.2.3.4 5.6.7.8 1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 an octet out of range", "PROXY TCP4 1.2.3.256 5.6.7.8 1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 a port out of range", "PROXY TCP4 1.2.3.4 5.6.7.8 65536 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 a port with a leading zero", "PROXY TCP4 1.2.3.4 5.6.7.8 080 2\r\n",
         ProxyStatus::Invalid, std::nullopt, 0},
        {"v1 a signed port", "PROXY TCP4 1.2.3.4 5.6.7.8 +1 2\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 a field missing", "PROXY TCP4 1.2.3.4 5.6.7.8 1\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 a field too many", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2 3\r\n", ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v1 two spaces", "PROXY TCP4 1.2.3.4  5.6.7.8 1 2\r\n", ProxyStatus::Invalid, std::nullopt,
         0},
        {"v1 truncated", "PROXY TCP4 1.2.3.4 5.6", ProxyStatus::NeedMore, std::nullopt, 0},
        {"v1 prefix only", "PROX", ProxyStatus::NeedMore, std::nullopt, 0},
        {"v2 PROXY over TCP/IPv4", v2(0x21, 0x11, kInet4Body), ProxyStatus::Complete, "203.0.113.7",
         51234},
        {"v2 PROXY over TCP/IPv6", v2(0x21, 0x21, inet6_body()), ProxyStatus::Complete,
         "2001:db8::1", 443},
        {"v2 extensions after the addresses", v2(0x21, 0x11, kInet4Body + bytes({0x04, 0, 1, 0})),
         ProxyStatus::Complete, "203.0.113.7", 51234},
        {"v2 LOCAL (a health check)", v2(0x20, 0x00, ""), ProxyStatus::Complete, std::nullopt, 0},
        {"v2 LOCAL with addresses", v2(0x20, 0x11, kInet4Body), ProxyStatus::Complete,
         std::nullopt},
        {"v2 PROXY UNSPEC", v2(0x21, 0x00, ""), ProxyStatus::Complete, std::nullopt, 0},
        {"v2 PROXY over a UNIX socket", v2(0x21, 0x31, std::string(216, '\0')),
         ProxyStatus::Complete, std::nullopt, 0},
        {"v2 version 1 in the binary head", v2(0x11, 0x11, kInet4Body), ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v2 an unknown command", v2(0x22, 0x11, kInet4Body), ProxyStatus::Invalid, std::nullopt,
         0},
        {"v2 an unknown family", v2(0x21, 0x41, kInet4Body), ProxyStatus::Invalid, std::nullopt, 0},
        {"v2 a datagram", v2(0x21, 0x12, kInet4Body), ProxyStatus::Invalid, std::nullopt, 0},
        {"v2 IPv4 addresses cut short", v2(0x21, 0x11, kInet4Body.substr(0, 11)),
         ProxyStatus::Invalid, std::nullopt, 0},
        {"v2 IPv6 addresses cut short", v2(0x21, 0x21, kInet4Body), ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v2 a body over the limit", v2(0x21, 0x11, "", kMaxV2BodyBytes + 1), ProxyStatus::Invalid,
         std::nullopt, 0},
        {"v2 the largest length", v2(0x21, 0x11, "", 0xFFFF), ProxyStatus::Invalid, std::nullopt,
         0},
        {"v2 truncated body", v2(0x21, 0x11, kInet4Body).substr(0, 20), ProxyStatus::NeedMore,
         std::nullopt, 0},
        {"v2 truncated head", kSignature + bytes({0x21}), ProxyStatus::NeedMore, std::nullopt, 0},
        {"v2 wrong signature", "\r\n\r\n\0\r\nQUIX\n" + bytes({0x21, 0x11, 0, 12}) + kInet4Body,
         ProxyStatus::Invalid, std::nullopt, 0},
        {"the game's own first bytes", bytes({0, 0, 0, 6, 0, 1}), ProxyStatus::Invalid,
         std::nullopt, 0},
        {"an HTTP request", "GET / HTTP/1.1\r\n\r\n", ProxyStatus::Invalid, std::nullopt, 0},
    };
}

TEST(ProxyHeader, WholeHeadersAreReadAndEverythingElseRefused) {
    for (const auto& c : cases()) {
        const auto result = parse_proxy_header(c.input);
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == ProxyStatus::Complete) {
            // The whole input must be consumed, including extensions after the addresses, or their
            // bytes would be left at the front of the connection's own data.
            EXPECT_EQ(result.consumed, c.input.size()) << c.name;
            EXPECT_EQ(result.source_address, c.source) << c.name;
            EXPECT_EQ(result.source_port, c.port) << c.name;
        }
    }
}

// Reading only what the parser asks for reaches the same answer as the whole input, and a
// complete header is reached without a byte of what follows it being read.
TEST(ProxyHeader, ReadingWhatItAsksForNeverPassesTheHeader) {
    // Stands for the connection's own data, which must stay unread for whoever takes the
    // connection over.
    const std::string after = "GET / HTTP/1.1\r\n\r\n";
    for (const auto& c : cases()) {
        // A truncated header is all the peer has sent so far.
        const std::string stream = c.status == ProxyStatus::NeedMore ? c.input : c.input + after;
        // Starting from nothing also checks the parser on empty input: it must ask for more, or
        // the loop does not run and the status below is wrong.
        std::string received;
        ProxyHeaderResult result = parse_proxy_header(received);
        int steps = 0;
        // Ends on a verdict, or when a truncated stream has no more to give and NeedMore is the
        // right final answer.
        while (result.status == ProxyStatus::NeedMore && received.size() < stream.size()) {
            // A request for zero bytes would leave the input unchanged and the loop without
            // progress.
            ASSERT_GT(result.more, 0u) << c.name;
            // The parser may ask for more than is left; substr then gives what there is, as a
            // short read would.
            received += stream.substr(received.size(), result.more);
            result = parse_proxy_header(received);
            // Bounds the number of reads. The UNIX socket header is 16 + 216 = 232 bytes, so a
            // parser asking for one byte at a time would fail here.
            ASSERT_LT(++steps, 200) << c.name;
        }
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == ProxyStatus::Complete) {
            // One byte too many would have come from the data after the header and made this size
            // larger. Refused input is not held to this.
            EXPECT_EQ(received.size(), c.input.size()) << c.name;
        }
    }
}

}  // namespace
}  // namespace devserver::proxy
