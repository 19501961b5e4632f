/*
 * Turns the bytes received so far into one of three answers: read more, reject, or accept with a
 * length and perhaps a client address. No state is kept between calls, so each call parses again
 * from the first byte. The opening bytes select the text or the binary parser, and both build
 * their answers through the same three small helpers. A request for more bytes is a lower bound on
 * what a valid header still lacks, which is why a header usually takes several calls.
 */
#include "devserver/proxy/ProxyHeader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace devserver::proxy {
namespace {

constexpr std::string_view kV1Prefix = "PROXY ";
constexpr std::array<unsigned char, 12> kV2Signature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                        0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

ProxyHeaderResult need(std::size_t more) {
    return ProxyHeaderResult{ProxyStatus::NeedMore, more, 0, std::nullopt, 0};
}

ProxyHeaderResult invalid() {
    return ProxyHeaderResult{ProxyStatus::Invalid, 0, 0, std::nullopt, 0};
}

ProxyHeaderResult complete(std::size_t consumed, std::optional<std::string> address,
                           std::uint16_t port) {
    return ProxyHeaderResult{ProxyStatus::Complete, 0, consumed, std::move(address), port};
}

// True while `received` could still become the start of `prefix` (or already holds it whole).
bool agrees(std::string_view received, std::string_view prefix) {
    // Compares only the overlap, so "PRO" agrees with "PROXY " and empty input agrees with
    // everything. Callers must check the length themselves before they treat the prefix as
    // complete.
    const std::size_t n = std::min(received.size(), prefix.size());
    return received.substr(0, n) == prefix.substr(0, n);
}

std::string_view v2_signature() {
    // The length is passed explicitly because the signature contains a zero byte, where a view
    // built from the pointer alone would end.
    return {reinterpret_cast<const char*>(kV2Signature.data()), kV2Signature.size()};
}

// A decimal port without sign or leading zeros.
std::optional<std::uint16_t> port_text(std::string_view text) {
    // "0" passes but "080" does not. The five-digit cap keeps the sum below at 99999 or less, so
    // it cannot overflow before the range check.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// An address of the family as inet_pton reads it (strict: no leading zeros, no zone, no
// spaces), written back in its canonical form.
std::optional<std::string> address_text(int family, std::string_view text) {
    // At most 45 characters get through, so the zero-filled 46-byte buffer still ends in the
    // terminator that inet_pton needs.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) {
        return std::nullopt;
    }
    std::array<char, INET6_ADDRSTRLEN> input{};
    std::copy(text.begin(), text.end(), input.begin());
    std::array<unsigned char, 16> binary{};
    if (inet_pton(family, input.data(), binary.data()) != 1) {
        return std::nullopt;
    }
    std::array<char, INET6_ADDRSTRLEN> output{};
    if (inet_ntop(family, binary.data(), output.data(), output.size()) == nullptr) {
        return std::nullopt;
    }
    return std::string(output.data());
}

// The caller must have checked that 4 bytes (AF_INET) or 16 bytes (AF_INET6) are present; the
// output buffer is large enough for either family's text.
std::string binary_address(int family, const unsigned char* bytes) {
    std::array<char, INET6_ADDRSTRLEN> output{};
    inet_ntop(family, bytes, output.data(), output.size());
    return std::string(output.data());
}

// Splits at single spaces into exactly `count` non-empty fields.
template <std::size_t N>
bool split_fields(std::string_view text, std::array<std::string_view, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto space = text.find(' ');
        const bool last = i + 1 == N;
        // The last field must have no space after it and the earlier ones must have one, so both
        // four and six fields fail when five are wanted. A double space gives an empty field,
        // rejected below.
        if (last != (space == std::string_view::npos)) {
            return false;
        }
        fields[i] = last ? text : text.substr(0, space);
        if (fields[i].empty()) {
            return false;
        }
        text.remove_prefix(last ? text.size() : space + 1);
    }
    return true;
}

ProxyHeaderResult parse_v1(std::string_view received) {
    const auto end = received.find("\r\n");
    if (end == std::string_view::npos) {
        // No CR or LF may appear inside the line; a lone LF is no line end either.
        if (received.find('\n') != std::string_view::npos ||
            received.substr(0, received.size() - (received.ends_with('\r') ? 1 : 0)).find('\r') !=
                std::string_view::npos) {
            return invalid();
        }
        // A line of 107 bytes without its CRLF can no longer fit the limit, so this also bounds
        // how much a peer can make the caller buffer.
        if (received.size() >= kMaxV1Bytes) {
            return invalid();
        }
        // Never past the CRLF: after a CR only its LF may come.
        return need(received.ends_with('\r') ? 1 : 2);
    }
    const std::size_t consumed = end + 2;
    if (consumed > kMaxV1Bytes) {
        return invalid();
    }
    // For the header's example line the CRLF is at 42: consumed is 44 and this view holds the 36
    // characters from "TCP4" to "7780".
    const std::string_view line = received.substr(kV1Prefix.size(), end - kV1Prefix.size());
    if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) {
        return invalid();
    }
    if (line == "UNKNOWN" || line.starts_with("UNKNOWN ")) {
        // The proxy could not name the client; whatever follows is ignored.
        return complete(consumed, std::nullopt, 0);
    }
    std::array<std::string_view, 5> fields;
    if (!split_fields(line, fields)) {
        return invalid();
    }
    int family = 0;
    if (fields[0] == "TCP4") {
        family = AF_INET;
    } else if (fields[0] == "TCP6") {
        family = AF_INET6;
    } else {
        return invalid();
    }
    // Both addresses must be of the named family, so TCP4 with an IPv6 address fails. The
    // destination is parsed only to validate the line and is not returned.
    auto source = address_text(family, fields[1]);
    const auto destination = address_text(family, fields[2]);
    const auto source_port = port_text(fields[3]);
    const auto destination_port = port_text(fields[4]);
    if (!source || !destination || !source_port || !destination_port) {
        return invalid();
    }
    return complete(consumed, std::move(source), *source_port);
}

ProxyHeaderResult parse_v2(std::string_view received) {
    if (received.size() < kV2HeadBytes) {
        return need(kV2HeadBytes - received.size());
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(received.data());
    const unsigned version = bytes[12] >> 4;
    const unsigned command = bytes[12] & 0x0F;
    const unsigned family = bytes[13] >> 4;
    const unsigned transport = bytes[13] & 0x0F;
    // Big-endian: bytes 0x01 0x00 give 256, not 1.
    const std::size_t length = (std::size_t{bytes[14]} << 8) | bytes[15];
    // The length is checked before any body is requested, so a large claim is rejected after 16
    // bytes and a header never exceeds 1040.
    if (version != 2 || command > 1 || family > 3 || transport > 2 || length > kMaxV2BodyBytes) {
        return invalid();
    }
    const std::size_t consumed = kV2HeadBytes + length;
    if (received.size() < consumed) {
        return need(consumed - received.size());
    }
    if (command == 0) {
        // LOCAL: the proxy's own connection; the addresses, if any, are ignored.
        return complete(consumed, std::nullopt, 0);
    }
    constexpr unsigned kUnspec = 0;
    constexpr unsigned kInet = 1;
    constexpr unsigned kInet6 = 2;
    constexpr unsigned kStream = 1;
    // Must come before the stream check, which would otherwise reject an unspecified transport.
    // The body is still counted in consumed, so it gets skipped.
    if (family == kUnspec || transport == kUnspec) {
        return complete(consumed, std::nullopt, 0);
    }
    if (transport != kStream) {
        return invalid();  // a datagram never reaches a TCP port
    }
    const unsigned char* body = bytes + kV2HeadBytes;
    if (family == kInet) {
        // Two 4-byte addresses and two 2-byte ports: source address at 0, destination at 4, source
        // port at 8. A longer body is fine, as the extra bytes are extensions covered by consumed.
        if (length < 12) {
            return invalid();
        }
        // Bytes 0xC8 0x22 give 51234.
        const auto port = static_cast<std::uint16_t>((body[8] << 8) | body[9]);
        return complete(consumed, binary_address(AF_INET, body), port);
    }
    if (family == kInet6) {
        // The same layout with 16-byte addresses: 16 + 16 + 2 + 2 = 36, which puts the source port
        // at 32.
        if (length < 36) {
            return invalid();
        }
        const auto port = static_cast<std::uint16_t>((body[32] << 8) | body[33]);
        return complete(consumed, binary_address(AF_INET6, body), port);
    }
    // A UNIX socket names no network client: the proxy's address stands.
    if (length < 216) {
        return invalid();
    }
    return complete(consumed, std::nullopt, 0);
}

}  // namespace

ProxyHeaderResult parse_proxy_header(std::string_view received) {
    if (received.empty()) {
        // Both versions begin with at least 8 bytes of fixed text.
        return need(8);
    }
    // The two forms differ in their first byte, so non-empty input can agree with only one of them
    // and the order of these tests does not matter.
    if (agrees(received, kV1Prefix)) {
        if (received.size() < kV1Prefix.size()) {
            return need(kV1Prefix.size() - received.size());
        }
        return parse_v1(received);
    }
    if (agrees(received, v2_signature())) {
        // After the first 8 bytes this asks for 4 to finish the signature; parse_v2 then asks for
        // the 4 that complete the head.
        if (received.size() < kV2Signature.size()) {
            return need(kV2Signature.size() - received.size());
        }
        return parse_v2(received);
    }
    return invalid();
}

}  // namespace devserver::proxy
