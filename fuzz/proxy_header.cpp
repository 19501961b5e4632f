// The PROXY header parser: an arbitrary byte stream read as a server reads it from a trusted
// proxy, only as many bytes at a time as the parser asks for. Besides not crashing, it must keep
// its promises: it asks for at least one byte and never for more than a header may hold, a header
// it completes ends exactly where it said and within the largest size of its version, the same
// bytes read whole give the same answer, and a named client is an address of the right form.

#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "devserver/proxy/ProxyHeader.h"

namespace {

using devserver::proxy::parse_proxy_header;
using devserver::proxy::ProxyStatus;

constexpr std::size_t kLargest = devserver::proxy::kV2HeadBytes + devserver::proxy::kMaxV2BodyBytes;

bool is_address(const std::string& text) {
    std::array<unsigned char, 16> binary{};
    return inet_pton(AF_INET, text.c_str(), binary.data()) == 1 ||
           inet_pton(AF_INET6, text.c_str(), binary.data()) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    const std::string stream = input.rest_text();

    std::string received;
    auto result = parse_proxy_header(received);
    while (result.status == ProxyStatus::NeedMore && received.size() < stream.size()) {
        if (result.more == 0 || received.size() + result.more > kLargest) {
            delvora::fuzz::fail("the parser asked for nothing or for more than a header holds");
        }
        received += stream.substr(received.size(), result.more);
        result = parse_proxy_header(received);
    }
    if (result.status == ProxyStatus::Complete) {
        if (result.consumed != received.size() || result.consumed > kLargest) {
            delvora::fuzz::fail("a header ended elsewhere than where it was read to");
        }
        if (received.starts_with("PROXY ") && result.consumed > devserver::proxy::kMaxV1Bytes) {
            delvora::fuzz::fail("a version 1 line longer than 107 bytes was accepted");
        }
        if (result.source_address && !is_address(*result.source_address)) {
            delvora::fuzz::fail("a named client is not an address");
        }
    }
    const auto whole = parse_proxy_header(stream.substr(0, received.size()));
    if (whole.status != result.status || whole.consumed != result.consumed ||
        whole.source_address != result.source_address) {
        delvora::fuzz::fail("the same bytes read whole gave another answer");
    }
    return 0;
}
