/*
 * Implements the variable-length reads on top of the inline fixed-size ones. Each starts with a
 * count from read_count(), checks it against what remains, and goes through calls that set the
 * sticky failure flag when data runs short.
 */
#include "platform/realtime/MessageReader.h"

#include <algorithm>
#include <limits>

#include "platform/realtime/Utf16.h"

namespace platform::realtime {

// Comparing with the remainder, rather than adding n to position_, cannot overflow, since
// position_ never passes the end.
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

bool MessageReader::read_string(std::string& out_utf8) {
    std::size_t byte_count = 0;
    if (!read_count(byte_count)) {
        return false;
    }
    // The count is in bytes and a UTF-16 unit takes two, so a two-letter text such as "Hi" has a
    // count of 4.
    if (byte_count % 2 != 0) {
        return fail();
    }
    std::span<const std::uint8_t> b;
    if (!take(byte_count, b)) {
        return false;
    }
    utf16le_to_utf8(b, out_utf8);
    return true;
}

bool MessageReader::read_string_array(std::vector<std::string>& out) {
    return read_string_array(out, std::numeric_limits<std::size_t>::max());
}

bool MessageReader::read_string_array(std::vector<std::string>& out, std::size_t keep_at_most) {
    std::size_t count = 0;
    if (!read_count(count)) {
        return false;
    }
    // Every text takes at least its 4-byte count: refuse before reserving anything.
    if (count > remaining() / kIntSize) {
        return fail();
    }
    // Filled locally, so a failure halfway leaves out untouched.
    std::vector<std::string> values;
    values.reserve(std::min(count, keep_at_most));
    std::string dropped;
    for (std::size_t k = 0; k < count; ++k) {
        std::string& value = k < keep_at_most ? values.emplace_back() : dropped;
        if (!read_string(value)) {
            return false;
        }
    }
    out = std::move(values);
    return true;
}

bool MessageReader::read_double_array(std::vector<double>& out) {
    std::size_t count = 0;
    if (!read_count(count)) {
        return false;
    }
    // Dividing the remainder avoids the overflow that count * kDoubleSize could cause.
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
