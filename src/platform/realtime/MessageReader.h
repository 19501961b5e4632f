#pragma once

// Reads a body written as described in MessageWriter.h.
//
// The reader fails closed: every read checks what remains before it touches or allocates
// anything. A negative count, an odd text byte count, or a count that the rest of the body cannot
// hold fails the read; so does a truncated int32 or double. A failed read leaves its out-parameter
// unchanged, and the failure is sticky: every later read fails too and remaining() is 0, so a
// handler cannot go on reading garbage. Unpaired UTF-16 surrogates are read as U+FFFD.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace platform::realtime {

class MessageReader {
  public:
    // The reader borrows body; it must outlive the reader.
    explicit MessageReader(std::span<const std::uint8_t> body) : body_(body) {}

    // The fixed-size reads are inline: a body is mostly int32s, and a call per value costs more
    // than the read itself.
    [[nodiscard]] bool read_int(std::int32_t& out) {
        if (failed_ || body_.size() - position_ < kIntSize) [[unlikely]] {
            return fail();
        }
        out = static_cast<std::int32_t>(load_be32(body_.data() + position_));
        position_ += kIntSize;
        return true;
    }
    [[nodiscard]] bool read_double(double& out) {
        if (failed_ || body_.size() - position_ < kDoubleSize) [[unlikely]] {
            return fail();
        }
        out = std::bit_cast<double>(load_be64(body_.data() + position_));
        position_ += kDoubleSize;
        return true;
    }
    // A run of n int32 values as one block: the length is checked once, then every value is
    // loaded without a check of its own. Fails, reading nothing, when fewer than n remain.
    template <class Store>
    [[nodiscard]] bool read_int_run(std::size_t n, Store&& store) {
        if (failed_ || (body_.size() - position_) / kIntSize < n) [[unlikely]] {
            return fail();
        }
        const std::uint8_t* at = body_.data() + position_;
        for (std::size_t k = 0; k < n; ++k, at += kIntSize) {
            store(k, static_cast<std::int32_t>(load_be32(at)));
        }
        position_ += n * kIntSize;
        return true;
    }
    [[nodiscard]] bool read_string(std::string& out_utf8);
    [[nodiscard]] bool read_string_array(std::vector<std::string>& out);
    // As above, but only the first `keep_at_most` texts are kept: the rest are read (and checked)
    // and dropped, so a long array costs no more memory than that many texts.
    [[nodiscard]] bool read_string_array(std::vector<std::string>& out, std::size_t keep_at_most);
    [[nodiscard]] bool read_double_array(std::vector<double>& out);

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] std::size_t remaining() const { return failed_ ? 0 : body_.size() - position_; }

  private:
    static constexpr std::size_t kIntSize = 4;
    static constexpr std::size_t kDoubleSize = 8;

    // One unaligned load each, byte-swapped on little-endian hosts (compilers emit a single bswap
    // or movbe for these shifts).
    static constexpr std::uint32_t swap32(std::uint32_t v) {
        return (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    }
    static std::uint32_t load_be32(const std::uint8_t* p) {
        std::uint32_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return std::endian::native == std::endian::little ? swap32(v) : v;
    }
    static std::uint64_t load_be64(const std::uint8_t* p) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::little) {
            v = (std::uint64_t{swap32(static_cast<std::uint32_t>(v))} << 32) |
                swap32(static_cast<std::uint32_t>(v >> 32));
        }
        return v;
    }

    // Takes n bytes, or fails (sticky) when fewer remain.
    [[nodiscard]] bool take(std::size_t n, std::span<const std::uint8_t>& out);
    // A count (element or byte) that must be non-negative; fails otherwise.
    [[nodiscard]] bool read_count(std::size_t& out);
    bool fail() {
        failed_ = true;
        return false;
    }

    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace platform::realtime
