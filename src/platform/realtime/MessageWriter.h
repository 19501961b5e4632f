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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::realtime {

class MessageWriter {
  public:
    MessageWriter& write_int(std::int32_t value);
    MessageWriter& write_double(double value);
    MessageWriter& write_string(std::string_view utf8);
    MessageWriter& write_string_array(const std::vector<std::string>& values);
    MessageWriter& write_double_array(const std::vector<double>& values);

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Hands the body over and leaves the writer empty, ready for the next body.
    [[nodiscard]] std::vector<std::uint8_t> take();

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform::realtime
