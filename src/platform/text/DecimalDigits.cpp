#include "platform/text/DecimalDigits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace platform::text {
namespace {

// Enough for the exact decimal expansion of any double: at most 767 significant digits.
constexpr int kExactPrecision = 780;

// Significant digits and exponent of |value| written by to_chars in scientific form with
// `precision` digits after the point (so precision + 1 significant digits), correctly rounded.
template <std::size_t N>
DecimalDigits scientific_digits(double magnitude, int precision, std::array<char, N>& buffer) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, precision);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const auto e = text.find('e');
    DecimalDigits number;
    number.digits.reserve(e);
    for (const char c : text.substr(0, e)) {
        if (c != '.') {
            number.digits.push_back(c);
        }
    }
    int exponent = 0;
    const std::string_view exp_text = text.substr(e + 1);
    const char* first = exp_text.data() + (exp_text.front() == '+' ? 1 : 0);
    std::from_chars(first, exp_text.data() + exp_text.size(), exponent);
    number.scale = exponent + 1;
    return number;
}

// True when the digits from `from` on are a 5 followed only by zeros: an exact tie, or a value so
// close to one that the correctly rounded digits cannot tell which side it lies on.
bool tail_is_tie(const std::string& digits, std::size_t from) {
    if (from >= digits.size() || digits[from] != '5') {
        return false;
    }
    return digits.find_first_not_of('0', from + 1) == std::string::npos;
}

// Keeps the first `keep` digits and adds one unit in the last kept place when the next digit is 5
// or more. A carry out of the first digit moves the scale up ("999" → "1", scale + 1). Trailing
// zeros are dropped; a result of zero loses its sign.
void round_digits_at(DecimalDigits& number, int keep) {
    const auto size = static_cast<int>(number.digits.size());
    if (keep < size) {
        const bool up = keep >= 0 && number.digits[static_cast<std::size_t>(keep)] >= '5';
        number.digits.resize(static_cast<std::size_t>(keep < 0 ? 0 : keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && number.digits[static_cast<std::size_t>(i)] == '9') {
                number.digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++number.digits[static_cast<std::size_t>(i)];
            } else {
                number.digits.insert(number.digits.begin(), '1');
                ++number.scale;
            }
        }
    }
    const auto last = number.digits.find_last_not_of('0');
    number.digits.resize(last == std::string::npos ? 0 : last + 1);
    if (number.digits.empty()) {
        number.negative = false;
        number.scale = 0;
    }
}

}  // namespace

DecimalDigits to_decimal_digits(double value, int significant) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        return DecimalDigits{};
    }
    // 17 correctly rounded digits decide the rounding at `significant` digits unless they land
    // exactly on a tie; only then is the exact expansion needed to round halves away from zero.
    std::array<char, 40> short_buffer{};
    DecimalDigits number = scientific_digits(magnitude, 16, short_buffer);
    if (tail_is_tie(number.digits, static_cast<std::size_t>(significant))) {
        std::array<char, kExactPrecision + 16> exact_buffer{};
        number = scientific_digits(magnitude, kExactPrecision, exact_buffer);
    }
    number.negative = negative;
    round_digits_at(number, significant);
    return number;
}

void round_to_decimals(DecimalDigits& number, int decimals) {
    round_digits_at(number, number.scale + decimals);
}

}  // namespace platform::text
