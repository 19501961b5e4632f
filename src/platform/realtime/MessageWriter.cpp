#include "platform/realtime/MessageWriter.h"

#include <bit>
#include <limits>
#include <utility>

#include "platform/realtime/Utf16.h"

namespace platform::realtime {
namespace {

// Counts on the wire are int32; a count that does not fit is a programming error (such a body
// could never fit in one frame anyway), so it is written as the largest count and the peer's
// reader rejects the body.
std::uint32_t wire_count(std::size_t n) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(n > kMax ? kMax : n);
}

}  // namespace

MessageWriter& MessageWriter::write_ints(std::span<const std::int32_t> values) {
    std::uint8_t* at = room(values.size() * kIntSize);
    for (const std::int32_t value : values) {
        store_be32(at, static_cast<std::uint32_t>(value));
        at += kIntSize;
    }
    used_ += values.size() * kIntSize;
    return *this;
}

MessageWriter& MessageWriter::write_string(std::string_view utf8) {
    // The count, then the text in place: the room is the text's largest UTF-16 form.
    std::uint8_t* at = room(kIntSize + max_utf16le_bytes(utf8));
    const std::size_t written = write_utf16le(utf8, at + kIntSize);
    store_be32(at, wire_count(written));
    used_ += kIntSize + written;
    return *this;
}

MessageWriter& MessageWriter::write_string_array(const std::vector<std::string>& values) {
    write_int(static_cast<std::int32_t>(wire_count(values.size())));
    for (const auto& value : values) {
        write_string(value);
    }
    return *this;
}

MessageWriter& MessageWriter::write_double_array(const std::vector<double>& values) {
    write_int(static_cast<std::int32_t>(wire_count(values.size())));
    std::uint8_t* at = room(values.size() * kDoubleSize);
    for (const double value : values) {
        store_be64(at, std::bit_cast<std::uint64_t>(value));
        at += kDoubleSize;
    }
    used_ += values.size() * kDoubleSize;
    return *this;
}

std::vector<std::uint8_t> MessageWriter::take() {
    block_.resize(used_);
    used_ = 0;
    return std::exchange(block_, {});
}

}  // namespace platform::realtime
