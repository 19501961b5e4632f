#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/screens/main/Notation.h"

namespace game {
namespace {

struct NotationCase {
    double number;
    std::string short_form;
    const char* scientific;
    const char* engineering;
};

// Below 1,000 every notation is the short form; from 1,000 three significant digits and a
// lower-case power, rounding carried into the next power where it reaches it.
TEST(Notation, EveryNotationOnTheSameNumbers) {
    const NotationCase cases[] = {
        {0, "0", "0", "0"},
        {999, "999", "999", "999"},
        {999.99, "999", "999", "999"},
        {-5000, "-5000", "-5000", "-5000"},
        {1000, "1 K", "1.00e3", "1.00e3"},
        {1234.5, "1.23 K", "1.23e3", "1.23e3"},
        {9995, "10 K", "1.00e4", "10.0e3"},
        {99'950, "99.95 K", "1.00e5", "100e3"},
        {999'999, "1000 K", "1.00e6", "1.00e6"},
        {1'234'567, "1.23 M", "1.23e6", "1.23e6"},
        {12'345'678, "12.35 M", "1.23e7", "12.3e6"},
        {123'456'789, "123.46 M", "1.23e8", "123e6"},
        {1e15, "1000 T", "1.00e15", "1.00e15"},
        // The short form writes every digit, which is what the other notations are for.
        {1e300, "1" + std::string(288, '0') + " T", "1.00e300", "1.00e300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(format_amount(c.number, Notation::Short), c.short_form);
        EXPECT_EQ(format_amount(c.number, Notation::Scientific), c.scientific);
        EXPECT_EQ(format_amount(c.number, Notation::Engineering), c.engineering);
    }
}

TEST(Notation, NumbersWithoutAPowerKeepTheShortForm) {
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(format_amount(infinity, Notation::Scientific),
              format_amount(infinity, Notation::Short));
    EXPECT_EQ(format_amount(std::nan(""), Notation::Engineering),
              format_amount(std::nan(""), Notation::Short));
}

TEST(Notation, NamedAsTheSettingNamesThem) {
    EXPECT_EQ(notation_named("short"), Notation::Short);
    EXPECT_EQ(notation_named("scientific"), Notation::Scientific);
    EXPECT_EQ(notation_named("engineering"), Notation::Engineering);
    EXPECT_EQ(notation_named(""), Notation::Short);
}

}  // namespace
}  // namespace game
