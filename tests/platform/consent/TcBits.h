/*
 * Unpacks the characters into single bits once, in the constructor, and then hands them out
 * through a read position that only moves forward. letters() and set_numbers() are built on
 * take(), so fields must be read in the order they were written.
 */
#pragma once

// Reads a TCF core string back, field by field, for the tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::consent::testing {

class TcBits {
  public:
    explicit TcBits(std::string_view text) {
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (char c : text) {
            // The position in the alphabet is the character's value, so 'C' is 2 and gives the
            // bits 000010, highest first.
            const auto value = alphabet.find(c);
            valid_ = valid_ && value != std::string_view::npos;
            // An unknown character still adds six zero bits, which keeps later fields in place,
            // while valid_ stays false for good.
            for (int i = 5; i >= 0; --i) {
                bits_.push_back(value != std::string_view::npos && ((value >> i) & 1U) != 0);
            }
        }
    }
    [[nodiscard]] bool valid() const { return valid_; }
    [[nodiscard]] std::size_t remaining() const { return bits_.size() - at_; }
    std::uint64_t take(int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            // Past the end the bits read as 0 instead of failing. The bits 1, 0, 1 give 1, then 2,
            // then 5.
            value = (value << 1) | (at_ < bits_.size() && bits_[at_] ? 1U : 0U);
            ++at_;
        }
        return value;
    }
    // Each letter is six bits counted from 'A' as 0, so 4 and 13 read as "EN".
    std::string letters() {
        std::string out;
        out += static_cast<char>('A' + take(6));
        out += static_cast<char>('A' + take(6));
        return out;
    }
    // The numbers (from 1) whose bits are set among the next `width`.
    std::vector<int> set_numbers(int width) {
        std::vector<int> out;
        for (int i = 1; i <= width; ++i) {
            if (take(1) != 0) {
                out.push_back(i);
            }
        }
        return out;
    }

  private:
    std::vector<bool> bits_;
    std::size_t at_ = 0;
    bool valid_ = true;
};

}  // namespace platform::consent::testing
