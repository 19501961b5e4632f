#include "game/screens/main/Notation.h"

#include <cmath>

#include "game/screens/main/NumberFormats.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

constexpr int kSignificantDigits = 3;

// `number` as mantissa × 10^exponent with the exponent a multiple of `step`, the mantissa written
// with three significant digits. Rounding may carry the mantissa up to the next power ("9.995e3"
// reads "1.00e4"), so the split is made again from the rounded value.
std::string with_exponent(double number, int step) {
    int exponent = static_cast<int>(std::floor(std::log10(number)));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int power = exponent - ((exponent % step) + step) % step;
        const int whole_digits = exponent - power + 1;
        const double mantissa = number / std::pow(10.0, power);
        std::string text =
            platform::text::format_fixed(mantissa, kSignificantDigits - whole_digits);
        const double step_limit = std::pow(10.0, exponent - power + 1);
        if (std::stod(text) < step_limit) {
            return text + "e" + std::to_string(power);
        }
        ++exponent;
    }
    return format_numbers(number);  // not reached for finite numbers
}

}  // namespace

Notation notation_named(std::string_view name) {
    if (name == "scientific") {
        return Notation::Scientific;
    }
    if (name == "engineering") {
        return Notation::Engineering;
    }
    return Notation::Short;
}

Notation shown_notation(const platform::Engine& engine) {
    if (engine.services().settings == nullptr) {
        return Notation::Short;
    }
    return notation_named(engine.services().settings->ui.notation);
}

std::string format_amount(double number, Notation notation) {
    if (notation == Notation::Short || !(number >= 1000.0) || !std::isfinite(number)) {
        return format_numbers(number);
    }
    return with_exponent(number, notation == Notation::Scientific ? 1 : 3);
}

}  // namespace game
