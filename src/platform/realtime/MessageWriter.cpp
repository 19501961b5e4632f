#include "platform/realtime/MessageWriter.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/realtime/Utf16.h"

namespace platform::realtime {
namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_be64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Counts on the wire are int32; a count that does not fit is a programming error (such a body
// could never fit in one frame anyway), so it is written as the largest count and the peer's
// reader rejects the body.
std::uint32_t wire_count(std::size_t n) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(n > kMax ? kMax : n);
}

}  // namespace

MessageWriter& MessageWriter::write_int(std::int32_t value) {
    put_be32(bytes_, static_cast<std::uint32_t>(value));
    return *this;
}

MessageWriter& MessageWriter::write_double(double value) {
    put_be64(bytes_, std::bit_cast<std::uint64_t>(value));
    return *this;
}

MessageWriter& MessageWriter::write_string(std::string_view utf8) {
    const std::size_t count_at = bytes_.size();
    put_be32(bytes_, 0);  // patched once the UTF-16 length is known
    append_utf16le(utf8, bytes_);
    const std::uint32_t count = wire_count(bytes_.size() - count_at - 4);
    for (int k = 0; k < 4; ++k) {
        bytes_[count_at + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(count >> (24 - 8 * k));
    }
    return *this;
}

MessageWriter& MessageWriter::write_string_array(const std::vector<std::string>& values) {
    put_be32(bytes_, wire_count(values.size()));
    for (const auto& value : values) {
        write_string(value);
    }
    return *this;
}

MessageWriter& MessageWriter::write_double_array(const std::vector<double>& values) {
    put_be32(bytes_, wire_count(values.size()));
    bytes_.reserve(bytes_.size() + values.size() * 8);
    for (double value : values) {
        write_double(value);
    }
    return *this;
}

std::vector<std::uint8_t> MessageWriter::take() {
    std::vector<std::uint8_t> out;
    out.swap(bytes_);
    return out;
}

}  // namespace platform::realtime
