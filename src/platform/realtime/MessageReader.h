#pragma once

// Reads a body written as described in MessageWriter.h.
//
// The reader fails closed: every read checks what remains before it touches or allocates
// anything. A negative count, an odd text byte count, or a count that the rest of the body cannot
// hold fails the read; so does a truncated int32 or double. A failed read leaves its out-parameter
// unchanged, and the failure is sticky: every later read fails too and remaining() is 0, so a
// handler cannot go on reading garbage. Unpaired UTF-16 surrogates are read as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::realtime {

class MessageReader {
  public:
    // The reader borrows body; it must outlive the reader.
    explicit MessageReader(std::span<const std::uint8_t> body) : body_(body) {}

    [[nodiscard]] bool read_int(std::int32_t& out);
    [[nodiscard]] bool read_double(double& out);
    [[nodiscard]] bool read_string(std::string& out_utf8);
    [[nodiscard]] bool read_string_array(std::vector<std::string>& out);
    [[nodiscard]] bool read_double_array(std::vector<double>& out);

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] std::size_t remaining() const { return failed_ ? 0 : body_.size() - position_; }

  private:
    // Takes n bytes, or fails (sticky) when fewer remain.
    [[nodiscard]] bool take(std::size_t n, std::span<const std::uint8_t>& out);
    // A count (element or byte) that must be non-negative; fails otherwise.
    [[nodiscard]] bool read_count(std::size_t& out);
    bool fail();

    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace platform::realtime
