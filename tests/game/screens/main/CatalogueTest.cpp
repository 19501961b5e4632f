#include "game/screens/main/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "game/screens/main/NumberFormats.h"

namespace game {
namespace {

constexpr double kGrowth = 1.1;

TEST(Catalogue, NextUnitPriceGrowsWithEveryUnitOwned) {
    struct Case {
        std::int32_t owned;
        double price;
        const char* shown;
    };
    const Case cases[] = {{0, 10, "10"}, {1, 11, "11"}, {2, 12.1, "12"}, {-3, 10, "10"}};
    for (const auto& c : cases) {
        const double q = next_unit_price(10, c.owned, kGrowth);
        EXPECT_NEAR(q, c.price, 1e-9) << c.owned;
        EXPECT_EQ(format_numbers(q), c.shown) << c.owned;
    }
}

TEST(Catalogue, HugeCountsFromTheServerPriceAtOnce) {
    // The server sends the counts and the growth factor; a redraw must not walk two billion steps
    // to learn what the price settles at.
    constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();
    struct Case {
        double p;
        double price;
    };
    const Case cases[] = {{1.0, 10}, {0.5, 0}, {1.1, std::numeric_limits<double>::infinity()}};
    for (const auto& c : cases) {
        EXPECT_EQ(next_unit_price(10, kHuge, c.p), c.price) << c.p;
    }
    EXPECT_TRUE(std::isnan(next_unit_price(10, kHuge, std::nan(""))));
    // A factor that never settles (just above 1, or -1) prices a huge count at once, as the power.
    EXPECT_DOUBLE_EQ(next_unit_price(10, kHuge, -1.0), -10);
    EXPECT_NEAR(next_unit_price(10, kHuge, 1 + 1e-12), 10 * std::pow(1 + 1e-12, kHuge), 1e-9);
    EXPECT_DOUBLE_EQ(next_unit_price(10, kLongestPriceWalk + 1, 1.0001),
                     10 * std::pow(1.0001, kLongestPriceWalk + 1));
    // Below the point where it settles the walk is the plain product.
    EXPECT_DOUBLE_EQ(next_unit_price(10, 3, 0.5), 1.25);
}

TEST(Catalogue, FiveUnitsCostTheNextFiveSummed) {
    EXPECT_NEAR(five_unit_price(10, kGrowth), 61.051, 1e-9);
    EXPECT_DOUBLE_EQ(five_unit_price(7, 1.0), 35);
}

TEST(Catalogue, MaximumPurchaseIsBetweenOneAndOneHundredAndOne) {
    struct Case {
        double gems;
        std::int32_t units;
        double total;
    };
    // q = 10, p = 1: every unit costs 10.
    const Case cases[] = {
        {5, 1, 10},       // not even one: k stays 1, and the total is more than the gems
        {10, 1, 10},      // exactly one
        {19.99, 1, 10},   // a second one is not quite paid for
        {20, 2, 20},      //
        {1e9, 101, 1010}  // the cap
    };
    for (const auto& c : cases) {
        const MaxPurchase max = max_purchase(10, 1.0, c.gems);
        EXPECT_EQ(max.units, c.units) << c.gems;
        EXPECT_DOUBLE_EQ(max.total, c.total) << c.gems;
    }
}

TEST(Catalogue, CardsFallBackToTheFirstTierPrices) {
    EXPECT_EQ(goblin_card_base_price(1), 10);
    EXPECT_EQ(goblin_card_base_price(19), 50'000'000);
    EXPECT_EQ(goblin_card_base_price(0), 10);
    EXPECT_EQ(goblin_card_base_price(20), 10);
    EXPECT_EQ(upgrade_card_base_price(4), 25);
    EXPECT_EQ(upgrade_card_base_price(17), 10'000'000);
    EXPECT_EQ(upgrade_card_base_price(21), 25'000'000);
    for (int other : {2, 3, 18, 19, 20, 25}) {
        EXPECT_EQ(upgrade_card_base_price(other), 10) << other;
    }
}

TEST(Catalogue, EveryPurchaseOperationHasOneRow) {
    std::set<std::string> names;
    for (const PurchaseTier& tier : purchase_tiers()) {
        for (PurchaseVariant v : kPurchaseVariants) {
            names.insert(purchase_operation_name(tier, v));
        }
    }
    EXPECT_EQ(names.size(), 117u);
    for (const char* name :
         {"buy_c1a", "buy_c19c", "buy_u2b", "buy_u17a", "buy_u21c", "buy_u24c"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
    for (const char* name : {"buy_u18a", "buy_u19b", "buy_u20c", "buy_u1a", "buy_c20a"}) {
        EXPECT_FALSE(names.count(name)) << name;
    }
}

const PurchaseTier& tier(std::string_view code) {
    for (const PurchaseTier& t : purchase_tiers()) {
        if (t.code == code) {
            return t;
        }
    }
    throw std::out_of_range(std::string(code));
}

TEST(Catalogue, OneUnitIsChargedInWholeGems) {
    struct Case {
        std::int32_t owned;
        double charged;
    };
    // 10, 11 and 12.1 before rounding down.
    const Case cases[] = {{0, 10}, {1, 11}, {2, 12}};
    for (const auto& c : cases) {
        Player player(platform::UtcTime{});
        player.c1 = c.owned;
        player.gems = c.charged;
        auto order = price_purchase(tier("c1"), PurchaseVariant::One, player, kGrowth);
        ASSERT_TRUE(order) << c.owned;
        EXPECT_EQ(order->price, c.charged) << c.owned;
        player.gems = c.charged - 0.01;
        EXPECT_FALSE(price_purchase(tier("c1"), PurchaseVariant::One, player, kGrowth)) << c.owned;
    }
}

TEST(Catalogue, PurchasesChargeWhatTheCardShows) {
    Player player(platform::UtcTime{});
    player.c1 = 2;
    player.gems = 12;
    // One unit is charged in whole gems: 12.1 costs 12.
    auto one = price_purchase(tier("c1"), PurchaseVariant::One, player, kGrowth);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->request, "c1a");
    EXPECT_FALSE(one->buy_all);
    EXPECT_DOUBLE_EQ(one->price, 12);
    EXPECT_FALSE(price_purchase(tier("c1"), PurchaseVariant::Five, player, kGrowth));

    player.c1 = 0;
    player.gems = 15;
    auto max = price_purchase(tier("c1"), PurchaseVariant::Max, player, kGrowth);
    ASSERT_TRUE(max);
    EXPECT_EQ(max->request, "c1c");
    EXPECT_TRUE(max->buy_all);
    EXPECT_EQ(max->units, 1);
    EXPECT_DOUBLE_EQ(max->price, 10);

    // Upgrades price from their own level and base; u2 has a base of its own.
    player.u2 = 1;
    player.gems = 1000;
    auto tap = price_purchase(tier("u2"), PurchaseVariant::One, player, kGrowth);
    ASSERT_TRUE(tap);
    EXPECT_DOUBLE_EQ(tap->price, 55);
    player.u24 = 0;
    player.gems = 24'999'999;
    EXPECT_FALSE(price_purchase(tier("u24"), PurchaseVariant::One, player, kGrowth));
}

}  // namespace
}  // namespace game
