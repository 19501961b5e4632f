/*
 * Checks the price arithmetic, the purchase codes and the crediting of gems as pure calculations,
 * with no server or database. The economy tests run tables of inputs against hand-computed
 * results. The production tests each build a PlayerRecord, change its counters and pass in
 * instants made by at_seconds, so time moves only by the arguments. Within a production test the
 * record carries over from step to step, so later expectations depend on the order of the earlier
 * calls.
 */
#include <gtest/gtest.h>

#include "devserver/realtime/Economy.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Production.h"

namespace devserver::realtime {
namespace {

TEST(Economy, PricesGrowAsTheClientComputesThem) {
    struct Case {
        double base;
        int owned;
        double next;
        double five;
    };
    // Each owned unit raises the price by a tenth, and `five` is the sum of the next five prices:
    // from 10 with none owned, 10 + 11 + 12.1 + 13.31 + 14.641 = 61.051.
    const Case cases[] = {
        {10, 0, 10.0, 61.051},
        {10, 1, 11.0, 67.1561},
        {10, 2, 12.100000000000001, 73.87171},
        {50, 0, 50.0, 305.255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owned);
        EXPECT_DOUBLE_EQ(next_unit_price(c.base, c.owned), c.next);
        EXPECT_NEAR(five_unit_price(c.base, c.owned), c.five, 1e-9);
    }
    // A negative count is priced as if none were owned.
    EXPECT_EQ(next_unit_price(10, -3), 10.0);
}

TEST(Economy, BulkPurchaseBuysTheMostThatGemsPayFor) {
    struct Case {
        double gems;
        int limit;
        int units;
    };
    const Case cases[] = {
        {5, 101, 1},       // cannot pay even one: one unit at its price, the caller refuses
        {10, 101, 1},      // exactly one
        {20.9, 101, 1},    // 10 + 11 = 21 not reached
        {21, 101, 2},      // 10 + 11
        {1e30, 101, 101},  // capped at 101
        {1e30, 7, 7},      // capped by what the client asked for
        {1e30, 500, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gems);
        const auto bulk = bulk_purchase(10, 0, c.gems, c.limit);
        EXPECT_EQ(bulk.units, c.units);
        double total = 0;
        double price = 10;
        // Adds the unit prices one by one as an independent check of the total. The tolerance is
        // relative because 101 units already cost about 1.5 million, where a fixed tiny margin
        // would fail on rounding.
        for (int i = 0; i < bulk.units; ++i) {
            total += price;
            price *= kPriceIncrease;
        }
        EXPECT_NEAR(bulk.total, total, total * 1e-12);
    }
}

TEST(Economy, PurchaseCodesNameOnlyPurchasableCounters) {
    struct Case {
        const char* code;
        bool valid;
        char kind;
        int number;
        char variant;
        int required_goblin;
        double base;
    };
    // Rejected rows cover numbers outside the catalogue, a leading zero, a sign, an unknown
    // variant or kind, and missing parts. Their remaining fields are fillers that are not
    // compared.
    const Case cases[] = {
        {"c1a", true, 'c', 1, 'a', 0, 10},
        {"c19c", true, 'c', 19, 'c', 0, 50'000'000},
        {"u2b", true, 'u', 2, 'b', 0, 50},
        {"u3a", true, 'u', 3, 'a', 1, 10},
        {"u17c", true, 'u', 17, 'c', 15, 10'000'000},
        {"u21a", true, 'u', 21, 'a', 16, 25'000'000},
        {"u24b", true, 'u', 24, 'b', 19, 25'000'000},
        {"u18a", false, 0, 0, 0, 0, 0},
        {"u20a", false, 0, 0, 0, 0, 0},
        {"c20a", false, 0, 0, 0, 0, 0},
        {"c0a", false, 0, 0, 0, 0, 0},
        {"c01a", false, 0, 0, 0, 0, 0},
        {"c1d", false, 0, 0, 0, 0, 0},
        {"c1", false, 0, 0, 0, 0, 0},
        {"m1a", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"c-1a", false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto parsed = parse_purchase_code(c.code);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->item.kind, c.kind);
            EXPECT_EQ(parsed->item.number, c.number);
            EXPECT_EQ(parsed->variant, c.variant);
            EXPECT_EQ(parsed->item.required_goblin, c.required_goblin);
            EXPECT_EQ(parsed->item.base_price, c.base);
        }
    }
}

TEST(Economy, PickaxeMultiplierTable) {
    // A count below one leaves the tap unchanged at 1.0, and from nine upwards the multiplier
    // stays at 3.0.
    const std::pair<int, double> cases[] = {{-1, 1.0}, {0, 1.0},  {1, 2.0}, {2, 2.3},
                                            {3, 2.5},  {4, 2.7},  {5, 2.8}, {6, 2.85},
                                            {7, 2.9},  {8, 2.95}, {9, 3.0}, {20, 3.0}};
    for (const auto& [owned, multiplier] : cases) {
        EXPECT_EQ(pickaxe_multiplier(owned), multiplier) << owned;
    }
}

// A tick is 100 nanoseconds, so a second is ten million of them.
platform::UtcTime at_seconds(std::int64_t seconds) {
    return from_unix_ticks(seconds * 10'000'000);
}

TEST(Production, RateCountsTiersUpgradesAndTheAdvertBoost) {
    PlayerRecord record;
    EXPECT_EQ(base_rate(record), 0.0);
    record.goblin(1) = 2;   // 2 × 30
    record.goblin(7) = 1;   // 1200
    // The bonus applies to goblin 7 alone: 60 + 1200 × 1.3 = 1620, with goblin 1's share
    // unchanged.
    record.upgrade(9) = 3;  // c7 +30 %
    EXPECT_DOUBLE_EQ(base_rate(record), 60 + 1200 * 1.3);
    // This bonus multiplies the finished sum, after the per-goblin one: 1620 × 1.01 = 1636.2.
    record.upgrade(18) = 10;  // +1 % on everything
    EXPECT_DOUBLE_EQ(base_rate(record), (60 + 1200 * 1.3) * 1.01);
}

TEST(Production, AccrualCreditsMinutesAndDoublesTheBoostedPart) {
    PlayerRecord record;
    record.goblin(1) = 1;  // 30 per minute
    accrue(record, at_seconds(1'000));
    EXPECT_EQ(record.gems, 0.0) << "the first credit only sets the stamp";
    accrue(record, at_seconds(1'120));
    EXPECT_DOUBLE_EQ(record.gems, 60.0);
    // The boost ends halfway through the next 120 seconds, so accrual has to split the interval:
    // 60 gems for the doubled minute and 30 for the plain one.
    record.video_boost_until_ticks = unix_ticks(at_seconds(1'180));
    accrue(record, at_seconds(1'240));  // one boosted minute, one plain
    EXPECT_DOUBLE_EQ(record.gems, 60.0 + 60.0 + 30.0);
    EXPECT_DOUBLE_EQ(record.season_gems, record.gems);
    record.video_boost_until_ticks = 0;
    // An earlier instant (a season closing at its planned end after the player was credited
    // past it, or a clock set back) credits nothing and keeps the stamp: no minute paid twice.
    for (const std::int64_t earlier : {1'180, 100, 1'240}) {
        // Had the call at 100 moved the stamp back, the one at 1,240 would pay 19 minutes again,
        // 570 gems.
        accrue(record, at_seconds(earlier));
        EXPECT_DOUBLE_EQ(record.gems, 150.0) << earlier;
    }
    accrue(record, at_seconds(1'300));
    EXPECT_DOUBLE_EQ(record.gems, 180.0) << "one more minute since the last credit";
}

TEST(Production, TapCreditFollowsTheShownAmount) {
    PlayerRecord record;
    const auto now = at_seconds(0);
    EXPECT_EQ(per_click(record), kBasePerClick);
    record.upgrade(2) = 3;
    EXPECT_EQ(per_click(record), kBasePerClick + 12);
    EXPECT_DOUBLE_EQ(tap_credit(record, now), kBasePerClick + 12);
    record.pickaxe(1) = 1;
    record.pickaxe(20) = 1;
    record.pickaxe(21) = 5;  // not one of the first twenty: no effect
    // Pickaxes 1 and 20 make two, which the multiplier table maps to 2.3.
    EXPECT_DOUBLE_EQ(tap_credit(record, now), (kBasePerClick + 12) * 2.3);
    record.goblin(5) = 1;  // 600 per minute: above 500, a tenth of the rate
    // The tenth of the rate, 60, replaces the per-click amount instead of adding to it, and the
    // pickaxe multiplier still applies.
    EXPECT_DOUBLE_EQ(tap_credit(record, now), 60.0 * 2.3);
}

TEST(Production, DailyCountersStartAfreshOnANewDay) {
    PlayerRecord record;
    roll_day(record, at_seconds(86'400 * 3 + 5));
    EXPECT_EQ(record.clicks_remaining, kDailyTapBatches);
    record.audio = 4;
    record.clicks_remaining = 2;
    // The last second of the same day must leave used counters alone; the next call, one second
    // later, crosses the multiple of 86,400 that resets them.
    roll_day(record, at_seconds(86'400 * 4 - 1));
    EXPECT_EQ(record.audio, 4);
    EXPECT_EQ(record.clicks_remaining, 2);
    roll_day(record, at_seconds(86'400 * 4));
    EXPECT_EQ(record.audio, 0);
    EXPECT_EQ(record.clicks_remaining, kDailyTapBatches);
}

}  // namespace
}  // namespace devserver::realtime
