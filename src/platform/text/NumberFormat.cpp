/*
 * Writes numbers as text from a decimal form rather than from the binary value. The fixed, grouped
 * and "#0.##" formats share one path: non-finite values are answered first, the rest is rounded to
 * 15 significant digits, rounded again to the wanted places, then written as sign, integer part
 * and fraction. "G" rounds once and then picks plain or scientific form. The functions that take a
 * format string only choose among these paths, and format_double turns a missing result into an
 * exception.
 */
#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/text/DecimalDigits.h"

namespace platform::text {
namespace {

constexpr int kDoubleDigits = 15;
constexpr int kSingleDigits = 7;

// Has to run before to_decimal_digits, which accepts finite values only; nullopt tells the caller
// to go on formatting.
std::optional<std::string> non_finite_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    return std::nullopt;
}

// The integer digits of a rounded number ("0" when it has none), optionally grouped by three.
void append_integer_part(const DecimalDigits& number, bool grouped, std::string& out) {
    if (number.scale <= 0) {
        out.push_back('0');
        return;
    }
    for (int i = 0; i < number.scale; ++i) {
        // A comma goes in where the count of digits still to come is a multiple of three: 1235 has
        // scale 4, so it falls before i = 1 and gives "1,235".
        if (grouped && i > 0 && (number.scale - i) % 3 == 0) {
            out.push_back(',');
        }
        // Trailing zeros are not stored: 1000 is the digit "1" with scale 4, and digit_at supplies
        // the three zeros.
        out.push_back(number.digit_at(i));
    }
}

void append_fraction(const DecimalDigits& number, int decimals, std::string& out) {
    if (decimals <= 0) {
        return;
    }
    out.push_back('.');
    for (int i = 0; i < decimals; ++i) {
        // A negative index reads as '0', which yields the zeros after the point: 0.01 is the digit
        // "1" with scale -1, so indexes -1 and 0 write "01".
        out.push_back(number.digit_at(number.scale + i));
    }
}

std::string format_places(double value, int decimals, bool grouped) {
    if (auto special = non_finite_text(value)) {
        return *special;
    }
    DecimalDigits number = to_decimal_digits(value, kDoubleDigits);
    round_to_decimals(number, decimals);
    // The sign is read after rounding, because a value that rounds to zero has lost it by then.
    std::string out = number.negative ? "-" : "";
    append_integer_part(number, grouped, out);
    append_fraction(number, decimals, out);
    return out;
}

// "G" with the given number of significant digits. Scientific form once the number needs more
// integer digits than the precision, or has more than three zeros after the decimal point.
std::string format_general_digits(double value, int precision) {
    if (auto special = non_finite_text(value)) {
        return *special;
    }
    const DecimalDigits number = to_decimal_digits(value, precision);
    if (number.is_zero()) {
        return "0";
    }
    std::string out = number.negative ? "-" : "";
    const auto size = static_cast<int>(number.digits.size());
    // 0.0001 has scale -3 and stays plain; 0.00001 has scale -4 and becomes "1E-05". At 15 digits,
    // 1E+15 has scale 16 and is scientific too.
    if (number.scale > precision || number.scale < -3) {
        out.push_back(number.digits.front());
        if (size > 1) {
            out.push_back('.');
            out.append(number.digits, 1);
        }
        const int exponent = number.scale - 1;
        out.append(exponent < 0 ? "E-" : "E+");
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            out.push_back('0');
        }
        out.append(std::to_string(magnitude));
    } else if (number.scale <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-number.scale), '0');
        out.append(number.digits);
    } else {
        append_integer_part(number, false, out);
        if (size > number.scale) {
            out.push_back('.');
            out.append(number.digits, static_cast<std::size_t>(number.scale));
        }
    }
    return out;
}

// "F<n>" / "N<n>" with n of one or two digits; the places, or nullopt.
std::optional<int> places_of(std::string_view format) {
    if (format.size() < 2 || format.size() > 3) {
        return std::nullopt;
    }
    int places = 0;
    const char* end = format.data() + format.size();
    const auto [ptr, error] = std::from_chars(format.data() + 1, end, places);
    // Parsing stops at the first character that is no digit, so ptr != end rejects "F2x".
    // from_chars also reads a minus sign, hence the test for negative places.
    if (error != std::errc{} || ptr != end || places < 0) {
        return std::nullopt;
    }
    return places;
}

}  // namespace

std::string format_int(std::int64_t value) {
    return std::to_string(value);
}

std::string format_fixed(double value, int decimals) {
    return format_places(value, decimals, false);
}

std::string format_grouped(double value, int decimals) {
    return format_places(value, decimals, true);
}

std::string format_custom_0_00(double value) {
    std::string out = format_places(value, 2, false);
    // NaN and the infinities have no point and pass through unchanged. For the rest the point
    // stops the trimming: "10.00" becomes "10." and then "10", keeping the zero of the integer
    // part.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    return out;
}

std::string format_general(double value) {
    return format_general_digits(value, kDoubleDigits);
}

std::string format_general_single(float value) {
    return format_general_digits(static_cast<double>(value), kSingleDigits);
}

std::optional<std::string> try_format_double(double value, std::string_view format) {
    if (format == "G") {
        return format_general(value);
    }
    if (format == "#0.##") {
        return format_custom_0_00(value);
    }
    if (!format.empty() && (format.front() == 'F' || format.front() == 'N')) {
        if (const auto places = places_of(format)) {
            return format_places(value, *places, format.front() == 'N');
        }
    }
    return std::nullopt;
}

std::string format_double(double value, std::string_view format) {
    if (auto text = try_format_double(value, format)) {
        return std::move(*text);
    }
    throw std::invalid_argument("unknown number format \"" + std::string(format) + "\"");
}

}  // namespace platform::text
