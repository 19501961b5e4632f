#include "platform/realtime/MessageReader.h"

#include <bit>

#include "platform/realtime/Utf16.h"

namespace platform::realtime {
namespace {

std::uint32_t get_be32(std::span<const std::uint8_t> b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::uint64_t get_be64(std::span<const std::uint8_t> b) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        v = (v << 8) | b[k];
    }
    return v;
}

constexpr std::size_t kIntSize = 4;
constexpr std::size_t kDoubleSize = 8;

}  // namespace

bool MessageReader::fail() {
    failed_ = true;
    return false;
}

bool MessageReader::take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (failed_ || n > body_.size() - position_) {
        return fail();
    }
    out = body_.subspan(position_, n);
    position_ += n;
    return true;
}

bool MessageReader::read_count(std::size_t& out) {
    std::int32_t count = 0;
    if (!read_int(count)) {
        return false;
    }
    if (count < 0) {
        return fail();
    }
    out = static_cast<std::size_t>(count);
    return true;
}

bool MessageReader::read_int(std::int32_t& out) {
    std::span<const std::uint8_t> b;
    if (!take(kIntSize, b)) {
        return false;
    }
    out = static_cast<std::int32_t>(get_be32(b));
    return true;
}

bool MessageReader::read_double(double& out) {
    std::span<const std::uint8_t> b;
    if (!take(kDoubleSize, b)) {
        return false;
    }
    out = std::bit_cast<double>(get_be64(b));
    return true;
}

bool MessageReader::read_string(std::string& out_utf8) {
    std::size_t byte_count = 0;
    if (!read_count(byte_count)) {
        return false;
    }
    if (byte_count % 2 != 0) {
        return fail();
    }
    std::span<const std::uint8_t> b;
    if (!take(byte_count, b)) {
        return false;
    }
    out_utf8 = utf16le_to_utf8(b);
    return true;
}

bool MessageReader::read_string_array(std::vector<std::string>& out) {
    std::size_t count = 0;
    if (!read_count(count)) {
        return false;
    }
    // Every text takes at least its 4-byte count: refuse before reserving anything.
    if (count > remaining() / kIntSize) {
        return fail();
    }
    std::vector<std::string> values;
    values.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string value;
        if (!read_string(value)) {
            return false;
        }
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}

bool MessageReader::read_double_array(std::vector<double>& out) {
    std::size_t count = 0;
    if (!read_count(count)) {
        return false;
    }
    if (count > remaining() / kDoubleSize) {
        return fail();
    }
    std::vector<double> values;
    values.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        double value = 0;
        if (!read_double(value)) {
            return false;
        }
        values.push_back(value);
    }
    out = std::move(values);
    return true;
}

}  // namespace platform::realtime
