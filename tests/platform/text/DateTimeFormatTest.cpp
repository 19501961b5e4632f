/*
 * Pins down how instants become text and how text becomes instants, at a resolution of one tick.
 * Formatting is checked even outside the years 1 to 9999, while parsing refuses whatever falls
 * beyond them. Parsed instants are turned back into civil ticks for the comparison, and a round
 * trip test ties both directions together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/DateTimeFormat.h"

namespace platform::text {
namespace {

// A tick is 100 nanoseconds, hence the seven fraction digits in the formatted texts.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Civil ticks count from 0 at the start of year 1, so one tick more than this is the start of year
// 10000.
constexpr std::int64_t kLastTick = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999

TEST(DateTimeFormat, RoundTripTextOfInstants) {
    // UtcTime{} is the Unix epoch, not the start of year 1. One tick before a boundary must borrow
    // from the date, so 1970 minus a tick ends in .9999999 of 1969 rather than in a negative
    // fraction. Year 0 is a leap year, so going back 366 days more from its last tick lands on the
    // last tick of year -1.
    const struct {
        UtcTime instant;
        const char* expected;
    } cases[] = {
        {from_civil_ticks(0), "0001-01-01T00:00:00.0000000Z"},
        {from_civil_ticks(kLastTick), "9999-12-31T23:59:59.9999999Z"},
        {UtcTime{}, "1970-01-01T00:00:00.0000000Z"},
        {UtcTime{} - Ticks{1}, "1969-12-31T23:59:59.9999999Z"},
        {from_civil_ticks(638'447'616'000'000'000), "2024-02-29T00:00:00.0000000Z"},
        {from_civil_ticks(639'079'632'000'012'300), "2026-03-01T12:00:00.0012300Z"},
        {from_civil_ticks(0) - Ticks{1}, "0000-12-31T23:59:59.9999999Z"},
        {from_civil_ticks(0) - std::chrono::days{366} - Ticks{1}, "-0001-12-31T23:59:59.9999999Z"},
        {from_civil_ticks(kLastTick + 1), "10000-01-01T00:00:00.0000000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_round_trip(c.instant), c.expected);
    }
}

TEST(DateTimeFormat, ParsesTheRoundTripTextBack) {
    // Both ends of the range, a single tick, and a value that uses all seven fraction digits:
    // 123,456,789 ticks past midnight is 00:00:12.3456789.
    for (const std::int64_t ticks :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{638'447'616'123'456'789}, kLastTick}) {
        const UtcTime instant = from_civil_ticks(ticks);
        EXPECT_EQ(parse_utc(format_round_trip(instant)), std::optional<UtcTime>(instant)) << ticks;
    }
}

// Civil ticks of 2026-03-01T12:00:00Z, the instant most rows below name in different ways.
constexpr std::int64_t kNoonTicks = 639'079'632'000'000'000;

TEST(DateTimeFormat, ParsesZonesFractionsAndSpacing) {
    // A text without a zone is taken as UTC, and outer spaces and tabs are ignored. An offset is
    // subtracted to reach UTC: 06:30 at -05:30 is 12:00, and 01:59 on 2 March at +13:59 is 12:00
    // on 1 March.
    const struct {
        const char* text;
        std::int64_t ticks;
    } cases[] = {
        {"2026-03-01T12:00:00Z", kNoonTicks},
        {"  2026-03-01T12:00:00Z \t", kNoonTicks},
        {"2026-03-01T12:00", kNoonTicks},
        {"2026-03-01   12:00:00", kNoonTicks},
        {"2026-03-01T06:30:00-05:30", kNoonTicks},
        {"2026-03-01T13:00:00+0100", kNoonTicks},
        {"2026-03-01T13:00:00+01", kNoonTicks},
        {"2026-03-02T01:59:00+13:59", kNoonTicks},
        {"2026-03-01T12:00:00.5Z", kNoonTicks + kTicksPerSecond / 2},
        {"2026-03-01T12:00:00.00000004Z", kNoonTicks},      // below half a tick
        {"2026-03-01T12:00:00.00000005Z", kNoonTicks + 1},  // half a tick rounds up
        {"2026-03-01T11:59:59.99999999Z", kNoonTicks},      // rounds into the next second
        {"2024-02-29", 638'447'616'000'000'000},
        {"0001-01-01T00:00:00Z", 0},
        {"9999-12-31T23:59:59.9999999Z", kLastTick},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_utc(c.text);
        // Stops the test on a refused text, since the line below dereferences the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(to_civil_ticks(*parsed), c.ticks) << c.text;
    }
}

TEST(DateTimeFormat, RefusesBadTexts) {
    // Fields need their full width, and a space before the Z is refused although spaces after it
    // are accepted. The last two rows are valid dates that only the offset pushes out of range:
    // 00:30 at +01:00 is 23:30 on the day before year 1 begins.
    for (const char* text : {
             "",
             "   ",
             "2026",
             "2026-03",
             "2026-3-1",
             "26-03-01",
             "2026/03/01",
             "2023-02-29",  // not a leap year
             "2026-04-31",
             "2026-00-10",
             "2026-13-01",
             "2026-01-00",
             "0000-01-01",
             "2026-03-01T",
             "2026-03-01T12",
             "2026-03-01T1:00",
             "2026-03-01T24:00:00",
             "2026-03-01T12:60",
             "2026-03-01T12:00:60",
             "2026-03-01T12:00:00.",
             "2026-03-01T12:00:00+15:00",  // offsets end at 14 hours
             "2026-03-01T12:00:00+01:60",
             "2026-03-01T12:00:00+1",
             "2026-03-01T12:00:00Zjunk",
             "2026-03-01 junk",
             "2026-03-01T12:00:00 Z",
             "0001-01-01T00:30:00+01:00",  // before the first representable instant
             "9999-12-31T23:30:00-01:00",  // after the last one
         }) {
        // The quotes keep the empty and blank texts visible in a failure message.
        EXPECT_FALSE(parse_utc(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace platform::text
