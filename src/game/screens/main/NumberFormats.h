#pragma once

#include <string>

// The short number forms of the main screen: a magnitude chosen by thresholds (" K", " M", " B",
// " T", with a leading space), then the scaled value written in the member's format. The scale is
// chosen before rounding, so 999,999 reads "1000 K". All forms use the "en-GB" conventions.
namespace game {

// Below 1,000: the number rounded down to a whole number ("999" for 999.99, "-1" for -0.5).
// From 1,000: "#0.##" of the scaled value ("1.5 K", "12.34 K", "2 M").
[[nodiscard]] std::string format_numbers(double number);
// "F3", "F2", "F1" of the (scaled) number, below and above 1,000 alike ("5.00", "1.23 K").
[[nodiscard]] std::string format_numbers_always_3_decimals(double number);
[[nodiscard]] std::string format_numbers_always_2_decimals(double number);
[[nodiscard]] std::string format_numbers_always_1_decimal(double number);

}  // namespace game
