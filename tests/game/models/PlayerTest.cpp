/*
 * Checks the player record's start values and the tables of member pointers that group its
 * numbered fields. Pickaxes are looked up through a number and purchase counters through an item
 * name, and both lookups have to reject whatever lies outside their family.
 */
#include "game/models/Player.h"

#include <gtest/gtest.h>

#include <set>

namespace game {
namespace {

using platform::UtcTime;

TEST(Player, AdvertTimesStartAtCreationAndEverythingElseEmpty) {
    const UtcTime created = platform::from_civil_ticks(638'000'000'000'000'000);
    const Player player{created};
    EXPECT_EQ(player.rectaudio_time, created);
    EXPECT_EQ(player.iconaudio_time, created);
    EXPECT_EQ(player.sceneaudio_time, created);
    EXPECT_EQ(player.Id, 0);
    EXPECT_TRUE(player.last_audio_timestamp.empty());
    EXPECT_TRUE(player.device_player_name.empty());
    EXPECT_EQ(player.gems, 0.0);
    EXPECT_FALSE(player.audio_active);
    for (auto field : Player::pickaxe_fields) {
        EXPECT_EQ(player.*field, 0);
    }
}

TEST(Player, FamilyTablesNameDistinctFields) {
    Player player{UtcTime{}};
    // Holds field addresses across all four tables, so a field listed twice, even in two different
    // families, fails the insert.
    std::set<const std::int32_t*> seen;
    auto collect = [&](const auto& table) {
        for (auto field : table) {
            EXPECT_TRUE(seen.insert(&(player.*field)).second);
        }
    };
    collect(Player::goblin_fields);
    collect(Player::upgrade_fields);
    collect(Player::marker_fields);
    collect(Player::pickaxe_fields);
    EXPECT_EQ(Player::goblin_fields.front(), &Player::c1);
    EXPECT_EQ(Player::goblin_fields.back(), &Player::c19);
    EXPECT_EQ(Player::upgrade_fields.front(), &Player::u2);
    EXPECT_EQ(Player::upgrade_fields.back(), &Player::u24);
    EXPECT_EQ(Player::marker_fields.back(), &Player::m20);
    EXPECT_EQ(Player::pickaxe_fields.back(), &Player::p28);
}

TEST(Player, PickaxeLookupByNumber) {
    Player player{UtcTime{}};
    player.p1 = 11;
    player.p20 = 7;
    player.p28 = 3;
    struct Case {
        int number;
        std::optional<std::int32_t> expected;
    };
    // Pickaxe 2 exists but was never set, so it gives 0, while numbers outside 1 to 28 give no
    // value at all.
    const Case cases[] = {
        {1, 11},
        {20, 7},
        {28, 3},
        {2, 0},
        {0, std::nullopt},
        {29, std::nullopt},
        {-1, std::nullopt},
        {1000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player.pickaxe(c.number), c.expected) << "pickaxe " << c.number;
    }
}

TEST(Player, PurchaseCounterByItemName) {
    Player player{UtcTime{}};
    struct Case {
        std::string_view item;
        // Compared as an address: the lookup has to return the player's own field, so that a
        // purchase can change it.
        std::int32_t* expected;
    };
    // Only the c and u families count purchases, and names must match exactly: c01, c1a and C1 are
    // refused, as is u1, since that family starts at u2.
    const Case cases[] = {
        {"c1", &player.c1}, {"c19", &player.c19}, {"u2", &player.u2}, {"u24", &player.u24},
        {"c0", nullptr},    {"c20", nullptr},     {"u1", nullptr},    {"u25", nullptr},
        {"m1", nullptr},    {"p5", nullptr},      {"c1a", nullptr},   {"c01", nullptr},
        {"c", nullptr},     {"", nullptr},        {"c-1", nullptr},   {"C1", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player.purchase_counter(c.item), c.expected) << "item " << c.item;
    }
}

}  // namespace
}  // namespace game
