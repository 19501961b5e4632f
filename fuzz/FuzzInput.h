#pragma once

// Reads a fuzzer's input as a little stream of choices: small numbers that steer what a target
// does, and byte runs that become message bodies, texts or keys. Every read succeeds; past the end
// numbers read 0 and runs are empty, so a target never needs to check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace delvora::fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    [[nodiscard]] bool empty() const { return at_ >= bytes_.size(); }

    [[nodiscard]] std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }

    [[nodiscard]] std::uint16_t u16() {
        const auto high = byte();
        return static_cast<std::uint16_t>((high << 8) | byte());
    }

    // A run of at most max_size bytes whose length is read first.
    [[nodiscard]] std::span<const std::uint8_t> run(std::size_t max_size) {
        const std::size_t wanted = std::min<std::size_t>(u16(), max_size);
        const std::size_t size = std::min(wanted, bytes_.size() - std::min(at_, bytes_.size()));
        auto part = bytes_.subspan(std::min(at_, bytes_.size()), size);
        at_ += size;
        return part;
    }

    [[nodiscard]] std::string text(std::size_t max_size) {
        const auto part = run(max_size);
        return {reinterpret_cast<const char*>(part.data()), part.size()};
    }

    // Everything not read yet.
    [[nodiscard]] std::span<const std::uint8_t> rest() {
        auto part = bytes_.subspan(std::min(at_, bytes_.size()));
        at_ = bytes_.size();
        return part;
    }

    [[nodiscard]] std::string rest_text() {
        const auto part = rest();
        return {reinterpret_cast<const char*>(part.data()), part.size()};
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Aborts the run with a message, so a broken invariant shows as a crash the fuzzer keeps.
[[noreturn]] void fail(std::string_view what);

}  // namespace delvora::fuzz
