/*
 * Fixes the text of numbers for each supported format, both through the dispatcher that takes the
 * format as a string and through the named functions. The order of rounding runs through the
 * double cases: the value is first reduced to 15 significant decimal digits and then rounded to
 * the wanted places, with halves going away from zero. The last test checks these two steps
 * directly on DecimalDigits, so a failure there can explain failures in the tables before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/text/DecimalDigits.h"
#include "platform/text/NumberFormat.h"

namespace platform::text {
namespace {

struct FormatCase {
    double value;
    const char* format;
    const char* expected;
};

// Rounding from the 15-digit decimal, never from the binary value, and no sign on a zero result.
TEST(NumberFormat, NamedExamplesThroughTheDispatcher) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; its 15-digit decimal is exactly 2.675 and gives 2.68. The sign goes only when no digit
    // is left: in F2, -0.001 gives 0.00 but -0.005 gives -0.01. G stays plain for 999999999999999
    // and 0.0001 and takes an exponent of at least two digits at 1E+15 and 1E-05.
    const FormatCase cases[] = {
        {2.675, "F2", "2.68"},
        {1.005, "F2", "1.01"},
        {0.125, "F2", "0.13"},
        {7 * 0.025, "F2", "0.18"},
        {-2.675, "F2", "-2.68"},
        {-0.005, "F2", "-0.01"},
        {-0.001, "F2", "0.00"},
        {-0.0, "F1", "0.0"},
        {0.05, "F1", "0.1"},
        {9.9996, "F3", "10.000"},
        {1e20, "F1", "100000000000000000000.0"},
        {0.1, "F0", "0"},
        {1234.5, "N0", "1,235"},
        {-1234567.5, "N0", "-1,234,568"},
        {999.5, "N0", "1,000"},
        {-0.4, "N0", "0"},
        {123.4567, "N0", "123"},
        {1234567.891, "N2", "1,234,567.89"},
        {12.3, "#0.##", "12.3"},
        {10.0, "#0.##", "10"},
        {0.005, "#0.##", "0.01"},
        {1.2345, "#0.##", "1.23"},
        {-0.001, "#0.##", "0"},
        {-0.999, "#0.##", "-1"},
        {3 * 0.1, "G", "0.3"},
        {1e15, "G", "1E+15"},
        {999999999999999.0, "G", "999999999999999"},
        {123456789012345678.0, "G", "1.23456789012346E+17"},
        {0.0001, "G", "0.0001"},
        {0.00001, "G", "1E-05"},
        {-1.5e-300, "G", "-1.5E-300"},
        {-0.0, "G", "0"},
        {2.0 / 3.0, "G", "0.666666666666667"},
        // Exact ties at the 15th digit round away from zero, not to even.
        {1000000000000005.0, "G", "1.00000000000001E+15"},
        {1000000000000025.0, "G", "1.00000000000003E+15"},
        {-1000000000000025.0, "G", "-1.00000000000003E+15"},
        {nan, "F2", "NaN"},
        {inf, "N0", "Infinity"},
        {-inf, "G", "-Infinity"},
        {-inf, "#0.##", "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value, c.format), c.expected)
            << c.value << " in \"" << c.format << "\"";
    }
}

TEST(NumberFormat, NamedFunctionsAgreeWithTheDispatcher) {
    // Chosen for their edges: 999999.999 carries into a seventh whole digit at one or two places,
    // 1e15 is where G takes an exponent, and the last value shows its tail only beyond 15 digits.
    const double values[] = {0.0, 2.675, -1234.5, 999999.999, 1e15, 0.30000000000000004};
    for (const double v : values) {
        // Both sides come from the code under test, so this proves agreement only; the expected
        // texts are held by the table above.
        EXPECT_EQ(format_fixed(v, 1), format_double(v, "F1")) << v;
        EXPECT_EQ(format_fixed(v, 2), format_double(v, "F2")) << v;
        EXPECT_EQ(format_fixed(v, 3), format_double(v, "F3")) << v;
        EXPECT_EQ(format_n0(v), format_double(v, "N0")) << v;
        EXPECT_EQ(format_custom_0_00(v), format_double(v, "#0.##")) << v;
        EXPECT_EQ(format_general(v), format_double(v, "G")) << v;
    }
}

TEST(NumberFormat, UnknownFormatsAreRefused) {
    // Formats are matched whole and by case, so "G2" and "g" fail although "G" works. F needs a
    // plain number after it: a missing one, a sign, a letter and 100 are all refused.
    for (const char* format : {"", "F", "X", "F-1", "F+1", "Fx", "F100", "G2", "g", "f2", "0.00"}) {
        // The same bad format must give nullopt from one function and an exception from the other.
        EXPECT_FALSE(try_format_double(1.5, format).has_value()) << '"' << format << '"';
        EXPECT_THROW((void)format_double(1.5, format), std::invalid_argument) << format;
    }
}

TEST(NumberFormat, SinglesUseSevenDigits) {
    // 16777216 has eight digits, so it is rounded to seven and written with an exponent, while
    // 1234567 just fits and stays plain.
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {16777216.0f, "1.677722E+07"}, {1234567.0f, "1234567"},
        {1.0f / 3.0f, "0.3333333"},    {0.1f, "0.1"},
        {-2.5e-5f, "-2.5E-05"},        {0.0f, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_general_single(c.value), c.expected) << c.value;
    }
}

TEST(NumberFormat, WholeNumbersArePlainDigits) {
    // The smallest 64-bit value has no positive counterpart, so code that negated it before
    // writing its digits would overflow on the last row.
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {-42, "-42"},
        {1234567, "1234567"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_int(c.value), c.expected);
    }
}

TEST(DecimalDigits, RoundsToSignificantDigitsThenToPlaces) {
    // The value is 0.digits times ten to the power of scale: "268" with scale 1 is 2.68, and "1"
    // with scale -2 is 0.001. Trailing zeros are not kept, so 9.995 at two places becomes 10 and
    // is held as "1" with scale 2. Zero is an empty digit string with scale 0.
    const struct {
        double value;
        int decimals;
        const char* digits;
        int scale;
        bool negative;
    } cases[] = {
        {2.675, 2, "268", 1, false},  // 15 digits give 2.675 exactly; the half goes up
        {9.995, 2, "1", 2, false},    // carry through every digit
        {-0.0004, 3, "", 0, false},   // rounds to zero: no sign
        {-0.0005, 3, "1", -2, true},  // -0.001
        {0.5, 0, "1", 1, false},      // rounding at the first digit
        {0.04, 0, "", 0, false},     {123.0, 5, "123", 3, false},  // nothing to round
    };
    for (const auto& c : cases) {
        DecimalDigits number = to_decimal_digits(c.value, 15);
        // Changes the number in place. For -0.0004 at three places it empties the digits, sets the
        // scale to 0 and clears the sign.
        round_to_decimals(number, c.decimals);
        EXPECT_EQ(number.digits, c.digits) << c.value;
        EXPECT_EQ(number.scale, c.scale) << c.value;
        EXPECT_EQ(number.negative, c.negative) << c.value;
    }
}

}  // namespace
}  // namespace platform::text
