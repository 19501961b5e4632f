#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers written in the "en-GB" conventions exactly as the game's runtime writes them: "." as
// the decimal point, "," between groups of three where a format asks for groups, "-" before a
// negative number. A double is first rounded to 15 significant digits (a single to 7), and only
// that decimal is then rounded, halves away from zero, to the places a format asks for: 2.675
// reads "2.68" in "F2" although its binary value lies below 2.675. A result that rounds to zero
// carries no sign. Not-a-number reads "NaN"; the infinities read "Infinity" and "-Infinity".
namespace platform::text {

// Plain decimal digits of a whole number ("-1234"; no group separators).
[[nodiscard]] std::string format_int(std::int64_t value);

// Fixed format "F<decimals>": exactly `decimals` places (0 or more), no group separators.
[[nodiscard]] std::string format_fixed(double value, int decimals);

// Number format "N<decimals>": like fixed, with "," between groups of three integer digits.
[[nodiscard]] std::string format_grouped(double value, int decimals);

// "N0": whole number with group separators ("1,235" for 1234.5).
[[nodiscard]] inline std::string format_n0(double value) {
    return format_grouped(value, 0);
}

// Custom format "#0.##": at least one integer digit, at most two decimals, trailing zeros of the
// decimals and a bare decimal point dropped ("12.3", "10", "0.01").
[[nodiscard]] std::string format_custom_0_00(double value);

// General format "G" of a double: at most 15 significant digits, trailing zeros dropped, plain
// digits while the decimal exponent lies in [-5, 14], otherwise scientific as "1E+15", "1E-07".
[[nodiscard]] std::string format_general(double value);

// General format "G" of a single: the same with 7 significant digits ("1.677722E+07").
[[nodiscard]] std::string format_general_single(float value);

// One of the format strings "F<n>", "N<n>" (n = 0..99, e.g. "F1", "F2", "F3", "N0"), "#0.##" or
// "G". Returns nullopt for any other format string.
[[nodiscard]] std::optional<std::string> try_format_double(double value, std::string_view format);

// As try_format_double. The format strings of the game are constants, so an unknown one is a
// fault of the calling code: it throws std::invalid_argument naming the format.
[[nodiscard]] std::string format_double(double value, std::string_view format);

}  // namespace platform::text
