#pragma once

// Numbers as the dev server writes them for people and for the client: plain decimal digits, as a
// web service writes them, never an exponent.

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace devserver {

// The shortest plain text that reads back as the same double, "." as the decimal point: 100000,
// 0.0005, 2000070. Zero (also -0.0) is "0"; a value that is not finite, which no balance is, too.
[[nodiscard]] inline std::string format_number(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        return "0";
    }
    // The longest text is the smallest subnormal: "-0." and 323 zeros before its digit.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc{}) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

}  // namespace devserver
