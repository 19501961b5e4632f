#pragma once

// The text conversions of the wire format: UTF-8 in memory, UTF-16 little-endian on the wire.
// Both directions are total: malformed input becomes U+FFFD, never undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::realtime {

// The most bytes write_utf16le() can write for utf8: every UTF-8 byte becomes at most two bytes
// of UTF-16 (a four-byte sequence becomes a surrogate pair).
[[nodiscard]] constexpr std::size_t max_utf16le_bytes(std::string_view utf8) {
    return 2 * utf8.size();
}
// Writes utf8 as UTF-16LE code units at out, which holds max_utf16le_bytes(utf8) bytes, and
// returns the bytes written. Invalid UTF-8 (stray continuation bytes, overlong forms, encoded
// surrogates, values above U+10FFFF, truncated sequences) is written as U+FFFD.
std::size_t write_utf16le(std::string_view utf8, std::uint8_t* out);
// The same, appended to out.
void append_utf16le(std::string_view utf8, std::vector<std::uint8_t>& out);

// Converts UTF-16LE bytes (an even count; a trailing odd byte is ignored) to UTF-8. An unpaired
// surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);
// The same conversion into out, replacing what it held and reusing its storage. bytes must not
// lie inside out.
void utf16le_to_utf8(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace platform::realtime
