#include "game/screens/main/NumberFormats.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/text/NumberFormat.h"

namespace game {
namespace {

struct Scale {
    double from;  // the number reaches this scale at `from` and above
    std::string_view suffix;
};

// Largest first: the first scale the number reaches wins.
constexpr std::array<Scale, 4> kScales{{
    {1e12, " T"},
    {1e9, " B"},
    {1e6, " M"},
    {1e3, " K"},
}};

// The whole number below a value, as the 32-bit integer the short form holds it in. Values beyond
// that range (only large negative numbers reach this branch) stay at its ends instead of wrapping.
std::int32_t floor_to_int32(double value) {
    constexpr double kLowest = std::numeric_limits<std::int32_t>::lowest();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    const double floored = std::floor(value);
    if (std::isnan(floored)) {
        return 0;
    }
    if (floored <= kLowest) {
        return std::numeric_limits<std::int32_t>::lowest();
    }
    if (floored >= kHighest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(floored);
}

template <class Below, class Scaled>
std::string shorten(double number, Below&& below, Scaled&& scaled) {
    for (const Scale& scale : kScales) {
        if (number >= scale.from) {
            std::string out = scaled(number / scale.from);
            out.append(scale.suffix);
            return out;
        }
    }
    return below(number);
}

std::string fixed_decimals(double number, int decimals) {
    auto write = [decimals](double value) { return platform::text::format_fixed(value, decimals); };
    return shorten(number, write, write);
}

}  // namespace

std::string format_numbers(double number) {
    return shorten(
        number, [](double value) { return platform::text::format_int(floor_to_int32(value)); },
        [](double value) { return platform::text::format_custom_0_00(value); });
}

std::string format_numbers_always_3_decimals(double number) {
    return fixed_decimals(number, 3);
}

std::string format_numbers_always_2_decimals(double number) {
    return fixed_decimals(number, 2);
}

std::string format_numbers_always_1_decimal(double number) {
    return fixed_decimals(number, 1);
}

}  // namespace game
