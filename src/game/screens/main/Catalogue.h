#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/models/Player.h"

// The goblin and upgrade catalogue of the shop: display names, base prices, the production rates
// the descriptions quote, and the price rules. The server owns the economy; these numbers only
// decide what the shop shows, which buttons work and what is taken off the balance at once.
namespace game {

// One goblin tier (c1 … c19) and the upgrade that adds 10 % to its output.
struct GoblinTier {
    std::string_view name;      // display name: "Each <name> Goblin …", "3 <name> Goblins"
    double base_price;          // cost_c<N>
    std::int32_t rate;          // gems per minute, quoted in the description only
    int upgrade;                // the upgrade tier number: u3 … u17, u21 … u24
    double upgrade_base_price;  // cost_u<upgrade>
};

inline constexpr int kGoblinTierCount = 19;
extern const std::array<GoblinTier, kGoblinTierCount> kGoblinTiers;

// The special goblin (u18), shown but never bought here.
inline constexpr std::string_view kSpecialGoblinName = "Golden";
// u2 raises the gems per tap by kTapUpgradeGemsPerLevel a level (the server's BUY reply and the
// client's handler agree on it); its card is the first of the upgrade panel and needs no goblin.
inline constexpr double kTapUpgradeBasePrice = 50;
inline constexpr std::int32_t kTapUpgradeGemsPerLevel = 4;
inline constexpr std::string_view kTapUpgradeName = "Sharper Pick";

// The goblin tier of card N (1 … 19); null outside.
[[nodiscard]] const GoblinTier* goblin_tier(int number);
// The goblin tier whose upgrade is u<N> (3 … 17, 21 … 24); null for any other N.
[[nodiscard]] const GoblinTier* tier_of_upgrade(int number);

// The base price a goblin card uses: cost_c<N>, cost_c1 for any N outside 2 … 19.
[[nodiscard]] double goblin_card_base_price(int number);
// The base price an upgrade card uses: cost_u<N> for N in 4 … 17 and 21 … 24, else cost_u3.
[[nodiscard]] double upgrade_card_base_price(int number);

// --- price rules; p is the growth factor per unit owned (Data::price_increase)

// The next unit: base × p, `owned` times (base when owned ≤ 0). Past kLongestPriceWalk units the
// product is taken as base × p^owned.
inline constexpr std::int32_t kLongestPriceWalk = 10'000;
[[nodiscard]] double next_unit_price(double base, std::int32_t owned, double p);
// Five units from the next one: q + q·p + … + q·p⁴, summed left to right.
[[nodiscard]] double five_unit_price(double q, double p);

// As many units as the gems pay for, at least one and at most 101, and what they cost together.
struct MaxPurchase {
    std::int32_t units = 1;
    double total = 0;
};
inline constexpr int kMaxPurchaseUnits = 101;
[[nodiscard]] MaxPurchase max_purchase(double q, double p, double gems);

// --- the purchase operations "buy_" + code + variant: one row per purchasable tier

enum class PurchaseVariant : char { One = 'a', Five = 'b', Max = 'c' };
inline constexpr std::array<PurchaseVariant, 3> kPurchaseVariants{
    PurchaseVariant::One, PurchaseVariant::Five, PurchaseVariant::Max};

struct PurchaseTier {
    std::string_view code;  // "c1" … "c19", "u2" … "u17", "u21" … "u24"
    double base_price;
    Player::Counter owned;  // the Player field holding the count or level
};
inline constexpr int kPurchaseTierCount = 39;
[[nodiscard]] const std::array<PurchaseTier, kPurchaseTierCount>& purchase_tiers();

// "buy_c1a" and its like.
[[nodiscard]] std::string purchase_operation_name(const PurchaseTier& tier, PurchaseVariant v);

// What a purchase sends and takes off the balance, or nothing when the gems do not pay for it.
struct PurchaseOrder {
    std::string request;   // "c1a", "c1b" (BUY) or "c1c" (BUY_ALL)
    bool buy_all = false;  // BUY_ALL with `units`
    std::int32_t units = 1;
    double price = 0;  // taken off the gems at once
};
[[nodiscard]] std::optional<PurchaseOrder> price_purchase(const PurchaseTier& tier,
                                                          PurchaseVariant variant,
                                                          const Player& player, double p);

}  // namespace game
