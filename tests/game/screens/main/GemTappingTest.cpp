#include "game/screens/main/GemTapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/models/Player.h"
#include "game/screens/main/Pickaxes.h"

namespace game {
namespace {

TEST(ChargeMeter, TheNinthTapIsHeavyWhileBatchesRemain) {
    ChargeMeter meter;
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(meter.tap(5), ChargeMeter::Tap::Light) << i;
    }
    EXPECT_EQ(meter.tap(5), ChargeMeter::Tap::Heavy);
    EXPECT_EQ(meter.clicks, 0);
}

TEST(ChargeMeter, WithoutBatchesLeftItCountsOnPastNine) {
    ChargeMeter meter;
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(meter.tap(0), ChargeMeter::Tap::Light) << i;
    }
    EXPECT_EQ(meter.clicks, 12);
}

TEST(ChargeMeter, DrainsOneChargePerHalfSecondFloorAtZero) {
    ChargeMeter meter;
    meter.clicks = 2;
    meter.drain(0.0);  // the stamp starts at 0: due at once
    EXPECT_EQ(meter.clicks, 1);
    EXPECT_DOUBLE_EQ(meter.click_timer, 0.5);
    meter.drain(0.49);
    EXPECT_EQ(meter.clicks, 1);
    meter.drain(0.5);
    meter.drain(1.0);
    meter.drain(1.5);
    EXPECT_EQ(meter.clicks, 0);
}

// A meter first drained long after the clock started (a screen entered twenty minutes into the
// run) or after a stall catches up in one step: the next tap counts, and nine quick taps make a
// batch at once.
TEST(ChargeMeter, CatchesUpInOneStepAfterALateStartOrAStall) {
    struct Row {
        double stamp;
        std::int32_t clicks;
        double now;
        std::int32_t clicks_after;
        double stamp_after;
    };
    const Row rows[] = {
        {0.0, 5, 1200.0, 0, 1200.5},  // twenty minutes in: 2,401 drains due, five charges lost
        {0.0, 5, 1200.2, 0, 1200.5},  // between two half seconds: the stamp is the next one
        {1.0, 5, 1.9, 3, 2.0},        // 0.9 s behind: two drains
        {1.0, 5, 2.0, 2, 2.5},        // exactly on a half second: that one counts too
        {100.0, 9, 100.0, 8, 100.5},  // on time: one drain, as before
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.now);
        ChargeMeter meter;
        meter.click_timer = row.stamp;
        meter.clicks = row.clicks;
        meter.drain(row.now);
        EXPECT_EQ(meter.clicks, row.clicks_after);
        EXPECT_DOUBLE_EQ(meter.click_timer, row.stamp_after);
    }
    ChargeMeter late;
    late.drain(1200.0);
    late.drain(1200.05);  // the next frame drains nothing
    int heavy = 0;
    for (int tap = 0; tap < ChargeMeter::kChargesPerBatch; ++tap) {
        heavy += late.tap(1'000) == ChargeMeter::Tap::Heavy ? 1 : 0;
    }
    EXPECT_EQ(heavy, 1);
}

// Frames of 50 ms with the drain on each; taps every `interval` seconds. How many batches left.
int batches_sent(double interval, double seconds) {
    ChargeMeter meter;
    int batches = 0;
    double next_tap = 0;
    for (int frame = 0; frame * 0.05 < seconds; ++frame) {
        const double t = frame * 0.05;
        meter.drain(t);
        if (t + 1e-9 >= next_tap) {
            batches += meter.tap(1'000) == ChargeMeter::Tap::Heavy ? 1 : 0;
            next_tap += interval;
        }
    }
    return batches;
}

TEST(ChargeMeter, TwoTapsASecondNeverFillIt) {
    EXPECT_EQ(batches_sent(0.5, 120), 0);
    EXPECT_EQ(batches_sent(0.6, 120), 0);
    // Faster taps do fill it.
    EXPECT_GT(batches_sent(0.1, 10), 0);
    EXPECT_GT(batches_sent(0.3, 60), 0);
}

TEST(ChargeLights, EachPairHasItsBand) {
    const char* lit[] = {"red", "red", "orange", "orange", "yellow", "yellow", "green", "green"};
    for (int light = 1; light <= 8; ++light) {
        EXPECT_EQ(charge_light_colour(light, 8), lit[light - 1]) << light;
        EXPECT_EQ(charge_light_colour(light, light - 1), "blank") << light;
        EXPECT_EQ(charge_light_colour(light, 20), lit[light - 1]) << light;
    }
    EXPECT_EQ(charge_light_colour(9, 20), "blank");
}

TEST(TapAmount, RateAboveFiveHundredReplacesThePerTapValue) {
    EXPECT_DOUBLE_EQ(tap_base_amount(7, 500), 7);
    EXPECT_DOUBLE_EQ(tap_base_amount(7, 500.01), 50.001);
    EXPECT_DOUBLE_EQ(tap_base_amount(7, 0), 7);
}

TEST(TapAmount, PickaxeMultiplierTable) {
    struct Case {
        std::int64_t n;
        double multiplier;
    };
    const Case cases[] = {{-2, 1.0}, {0, 1.0},  {1, 2.0}, {2, 2.3},  {3, 2.5}, {4, 2.7},
                          {5, 2.8},  {6, 2.85}, {7, 2.9}, {8, 2.95}, {9, 3.0}, {40, 3.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(pickaxe_multiplier(c.n), c.multiplier) << c.n;
    }
}

TEST(TapAmount, OnlyTheFirstTwentyPickaxesCount) {
    Player player(platform::UtcTime{});
    for (auto field : Player::pickaxe_fields) {
        player.*field = 1;
    }
    EXPECT_EQ(tap_pickaxes_owned(player), 20);
    Player late(platform::UtcTime{});
    late.p21 = late.p25 = late.p28 = 1;
    EXPECT_EQ(tap_pickaxes_owned(late), 0);
}

TEST(PickaxeTables, RevealOnePerDayFromTheFirstOfMarchAtNoon) {
    using namespace std::chrono;
    const platform::UtcTime first{sys_days{2026y / March / 1}};
    EXPECT_EQ(slot_reveal_instant(1), first + 12h);
    EXPECT_EQ(slot_reveal_instant(20), first + days{19} + 12h);
    const platform::UtcTime fifth_noon{sys_days{2026y / March / 5} + 12h};
    EXPECT_TRUE(slot_revealed(4, fifth_noon - 1s));
    EXPECT_FALSE(slot_revealed(5, fifth_noon - 1s));
    EXPECT_TRUE(slot_revealed(5, fifth_noon));
}

TEST(PickaxeTables, EquippedNumbersOutsideTheTableShowTheBasicPicture) {
    struct Case {
        std::int32_t p_active;
        int index;
    };
    const Case cases[] = {{0, -1},  {1, 0},   {20, 19}, {21, 20},
                          {27, 26}, {28, -1}, {-1, -1}, {-2'000'000'000, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(equipped_table_index(c.p_active), c.index) << c.p_active;
    }
    for (int i = 20; i < kPickaxeTableSize; ++i) {
        EXPECT_EQ(kPickaxeTable[static_cast<std::size_t>(i)].picture, kBasicPickaxePicture);
    }
}

}  // namespace
}  // namespace game
