#pragma once

// Message bodies of the realtime connection; the same rules hold in both directions.
//
//   int32            4 bytes, two's complement, big-endian
//   double           the IEEE 754 binary64 bit pattern, 8 bytes, big-endian
//   text             int32 byte count, then the text as UTF-16 little-endian without a byte-order
//                    mark; the count is of bytes (always even), not of characters.
//                    "abc" -> 00 00 00 06 61 00 62 00 63 00
//   array of text    int32 element count, then each element as a text
//   array of double  int32 element count, then each element as a double
//
// Fields follow each other without padding or names; a body has no length of its own beyond
// its frame (see Framing.h), so a body is at most what the receiver takes in one frame.
// In memory, texts are UTF-8 std::string; invalid UTF-8 is written as U+FFFD.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::realtime {

class MessageWriter {
  public:
    MessageWriter() = default;
    // A writer whose first block holds `expected_bytes` (a body of known size never moves).
    explicit MessageWriter(std::size_t expected_bytes) : block_(expected_bytes) {}

    // The fixed-size writes are inline, each one store into the block: a body is mostly int32s,
    // and a call or a per-byte append per value costs many times the store itself.
    MessageWriter& write_int(std::int32_t value) {
        store_be32(room(kIntSize), static_cast<std::uint32_t>(value));
        used_ += kIntSize;
        return *this;
    }
    MessageWriter& write_double(double value) {
        store_be64(room(kDoubleSize), std::bit_cast<std::uint64_t>(value));
        used_ += kDoubleSize;
        return *this;
    }
    // Runs of fixed-size values as one block: one check of the room, then the stores.
    MessageWriter& write_ints(std::span<const std::int32_t> values);
    MessageWriter& write_string(std::string_view utf8);
    MessageWriter& write_string_array(const std::vector<std::string>& values);
    MessageWriter& write_double_array(const std::vector<double>& values);

    // The body so far.
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {block_.data(), used_}; }
    // Hands the body over and leaves the writer empty, ready for the next body.
    [[nodiscard]] std::vector<std::uint8_t> take();

  private:
    static constexpr std::size_t kIntSize = 4;
    static constexpr std::size_t kDoubleSize = 8;
    // The first block: most bodies fit, so they are never moved.
    static constexpr std::size_t kFirstBlock = 256;

    // Where the next n bytes go; the block grows geometrically when they do not fit. The block
    // is sized (not only reserved) ahead of the body, so writes are stores at a cursor.
    std::uint8_t* room(std::size_t n) {
        if (block_.size() - used_ < n) [[unlikely]] {
            block_.resize(std::max({kFirstBlock, 2 * block_.size(), used_ + n}));
        }
        return block_.data() + used_;
    }
    static void store_be32(std::uint8_t* at, std::uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            v = (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
        }
        std::memcpy(at, &v, sizeof v);
    }
    static void store_be64(std::uint8_t* at, std::uint64_t v) {
        store_be32(at, static_cast<std::uint32_t>(v >> 32));
        store_be32(at + kIntSize, static_cast<std::uint32_t>(v));
    }

    std::vector<std::uint8_t> block_;  // the body is its first used_ bytes
    std::size_t used_ = 0;
};

}  // namespace platform::realtime
