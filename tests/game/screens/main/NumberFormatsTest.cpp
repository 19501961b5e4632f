#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "game/screens/main/NumberFormats.h"

namespace game {
namespace {

struct ShortFormCase {
    double number;
    const char* short_form;  // format_numbers
    const char* three;       // format_numbers_always_3_decimals
    const char* two;         // format_numbers_always_2_decimals
    const char* one;         // format_numbers_always_1_decimal
};

// The scale is chosen before rounding; below 1,000 the short form rounds down to a whole number.
TEST(ShortNumberForms, EveryMemberOnTheSameNumbers) {
    const ShortFormCase cases[] = {
        {0, "0", "0.000", "0.00", "0.0"},
        {5, "5", "5.000", "5.00", "5.0"},
        {999.7, "999", "999.700", "999.70", "999.7"},
        {999.99, "999", "999.990", "999.99", "1000.0"},
        {-0.5, "-1", "-0.500", "-0.50", "-0.5"},
        {-1234.5, "-1235", "-1234.500", "-1234.50", "-1234.5"},
        {1000, "1 K", "1.000 K", "1.00 K", "1.0 K"},
        {1000.4, "1 K", "1.000 K", "1.00 K", "1.0 K"},
        {1234.5, "1.23 K", "1.235 K", "1.23 K", "1.2 K"},
        {1500, "1.5 K", "1.500 K", "1.50 K", "1.5 K"},
        {12340, "12.34 K", "12.340 K", "12.34 K", "12.3 K"},
        {999999, "1000 K", "999.999 K", "1000.00 K", "1000.0 K"},
        {2000000, "2 M", "2.000 M", "2.00 M", "2.0 M"},
        {999999999, "1000 M", "1000.000 M", "1000.00 M", "1000.0 M"},
        {1e9, "1 B", "1.000 B", "1.00 B", "1.0 B"},
        {2.675e9, "2.68 B", "2.675 B", "2.68 B", "2.7 B"},
        {3.456e12, "3.46 T", "3.456 T", "3.46 T", "3.5 T"},
        {5e15, "5000 T", "5000.000 T", "5000.00 T", "5000.0 T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(format_numbers(c.number), c.short_form);
        EXPECT_EQ(format_numbers_always_3_decimals(c.number), c.three);
        EXPECT_EQ(format_numbers_always_2_decimals(c.number), c.two);
        EXPECT_EQ(format_numbers_always_1_decimal(c.number), c.one);
    }
}

// The whole-number branch holds its value in 32 bits: numbers beyond that range stay at its ends
// instead of wrapping round, and not-a-number reads 0.
TEST(ShortNumberForms, WholeNumbersOutsideThe32BitRange) {
    EXPECT_EQ(format_numbers(-1e12), "-2147483648");
    EXPECT_EQ(format_numbers(-2147483648.5), "-2147483648");
    EXPECT_EQ(format_numbers(-2147483647.5), "-2147483648");
    EXPECT_EQ(format_numbers(std::numeric_limits<double>::quiet_NaN()), "0");
}

}  // namespace
}  // namespace game
