#pragma once

// The text conversions of the wire format: UTF-8 in memory, UTF-16 little-endian on the wire.
// Both directions are total: malformed input becomes U+FFFD, never undefined behaviour.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::realtime {

// Appends utf8 as UTF-16LE code units. Invalid UTF-8 (stray continuation bytes, overlong forms,
// encoded surrogates, values above U+10FFFF, truncated sequences) is written as U+FFFD.
void append_utf16le(std::string_view utf8, std::vector<std::uint8_t>& out);

// Converts UTF-16LE bytes (an even count; a trailing odd byte is ignored) to UTF-8. An unpaired
// surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);
// The same conversion into out, replacing what it held and reusing its storage. bytes must not
// lie inside out.
void utf16le_to_utf8(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace platform::realtime
