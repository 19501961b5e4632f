#pragma once

#include <string>

namespace platform::text {

// A finite double as the runtime's number formatter sees it: a sign, a string of significant
// decimal digits and a decimal exponent. value = 0.d1 d2 d3 ... × 10^scale. Zero has no digits and
// no sign.
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // no leading and no trailing zeros; empty for zero
    int scale = 0;

    [[nodiscard]] bool is_zero() const { return digits.empty(); }
    // The digit at a position counted from the first significant one; '0' past either end.
    [[nodiscard]] char digit_at(int index) const {
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
    }
};

// The exact binary value of `value` rounded to `significant` digits (1..17), halves away from
// zero. The formatter of doubles works from 15 such digits and that of singles from 7, so every
// later rounding starts from this decimal and never from the binary value. `value` must be finite.
[[nodiscard]] DecimalDigits to_decimal_digits(double value, int significant);

// Rounds so that no digit remains beyond `decimals` places after the decimal point, halves away
// from zero. A result of zero loses its sign: -0.001 with two decimals reads "0.00", not "-0.00".
void round_to_decimals(DecimalDigits& number, int decimals);

}  // namespace platform::text
