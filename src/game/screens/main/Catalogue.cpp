/*
 * Holds the price table and works out what a purchase costs. A purchase row joins a request code,
 * a base price and a pointer to the player's count. From these price_purchase finds the next
 * unit's price, charges for one, five or as many units as the gems allow, and gives no order when
 * the gems fall short. Nothing here changes the player, so carrying out the order is left to the
 * caller.
 */
#include "game/screens/main/Catalogue.h"

#include <cmath>

namespace game {

// A row's position is its tier number minus one, so rows must not be reordered. Upgrade numbers
// jump from 17 to 21, which is why they are searched for and not computed from the position.
const std::array<GoblinTier, kGoblinTierCount> kGoblinTiers{{
    {"Digger", 10, 30, 3, 10},
    {"Hauler", 25, 75, 4, 25},
    {"Miner", 50, 150, 5, 50},
    {"Driller", 150, 300, 6, 150},
    {"Blaster", 250, 600, 7, 250},
    {"Tunneller", 1'000, 900, 8, 1'000},
    {"Prospector", 2'500, 1'200, 9, 2'500},
    {"Smelter", 10'000, 1'800, 10, 10'000},
    {"Cart", 20'000, 3'600, 11, 20'000},
    {"Foreman", 75'000, 5'000, 12, 75'000},
    {"Engineer", 150'000, 7'500, 13, 150'000},
    {"Gemcutter", 500'000, 10'000, 14, 500'000},
    {"Alchemist", 1'000'000, 15'000, 15, 1'000'000},
    {"Runesmith", 5'000'000, 20'000, 16, 5'000'000},
    {"Shaman", 10'000'000, 30'000, 17, 10'000'000},
    {"Stone Lord", 50'000'000, 60'000, 21, 25'000'000},
    {"Deep Delver", 50'000'000, 60'000, 22, 25'000'000},
    {"Crystal King", 50'000'000, 60'000, 23, 25'000'000},
    {"Mountain King", 50'000'000, 60'000, 24, 25'000'000},
}};

const GoblinTier* goblin_tier(int number) {
    if (number < 1 || number > kGoblinTierCount) {
        return nullptr;
    }
    return &kGoblinTiers[static_cast<std::size_t>(number - 1)];
}

const GoblinTier* tier_of_upgrade(int number) {
    for (const GoblinTier& tier : kGoblinTiers) {
        if (tier.upgrade == number) {
            return &tier;
        }
    }
    return nullptr;
}

double goblin_card_base_price(int number) {
    if (number < 2 || number > kGoblinTierCount) {
        return kGoblinTiers[0].base_price;
    }
    // The range check above guarantees a tier here, so the pointer needs no test.
    return goblin_tier(number)->base_price;
}

double upgrade_card_base_price(int number) {
    const GoblinTier* tier = tier_of_upgrade(number);
    // A number without a tier, such as 2 or 18, gets the price of upgrade 3. That lookup cannot
    // fail, because the first row carries upgrade 3.
    if (number == 3 || tier == nullptr) {
        return tier_of_upgrade(3)->upgrade_base_price;
    }
    return tier->upgrade_base_price;
}

// Grows the price one owned unit at a time: a base of 10 with factor 1.1 and two owned gives 11,
// then 12.1. With none owned the base comes back unchanged.
double next_unit_price(double base, std::int32_t owned, double p) {
    double q = base;
    // Counts come from the server and may be huge. Once a step leaves the price where it was
    // (infinite, zero, or a factor of 1) every further step would too, so the walk ends there:
    // the result is the same, without two billion multiplications on a redraw. A factor just
    // above 1 never settles, so past any count a player reaches the walk's rounding no longer
    // matters and the power gives the price at once.
    if (owned > kLongestPriceWalk && std::isfinite(p)) {
        return base * std::pow(p, owned);
    }
    for (std::int32_t i = 0; i < owned; ++i) {
        const double next = q * p;
        // NaN never equals itself, so without its own test a NaN price would keep the loop running
        // for the full count.
        if (next == q || std::isnan(next)) {
            return next;
        }
        q = next;
    }
    return q;
}

// Here q is already the next unit's price, not the base: 10 with factor 1.1 gives 10 + 11 + 12.1 +
// 13.31 + 14.641 = 61.051.
double five_unit_price(double q, double p) {
    double total = q;
    double term = q;
    for (int i = 1; i < 5; ++i) {
        term *= p;
        total += term;
    }
    return total;
}

MaxPurchase max_purchase(double q, double p, double gems) {
    // The first unit is counted before the gems are looked at, so the caller must still compare
    // the total. With q 10, p 1.1 and 35 gems, the total goes 10, 21, 33.1; a fourth unit would
    // make 46.41, so the result is three units for 33.1.
    MaxPurchase result{1, q};
    double next = q;
    for (int i = 1; i < kMaxPurchaseUnits; ++i) {
        next *= p;
        if (!(gems >= result.total + next)) {
            break;
        }
        result.total += next;
        ++result.units;
    }
    return result;
}

const std::array<PurchaseTier, kPurchaseTierCount>& purchase_tiers() {
    static const std::array<PurchaseTier, kPurchaseTierCount> tiers = [] {
        std::array<PurchaseTier, kPurchaseTierCount> out{};
        static constexpr std::array<std::string_view, kPurchaseTierCount> kCodes{
            "c1",  "c2",  "c3",  "c4",  "c5",  "c6",  "c7",  "c8",  "c9",  "c10",
            "c11", "c12", "c13", "c14", "c15", "c16", "c17", "c18", "c19", "u2",
            "u3",  "u4",  "u5",  "u6",  "u7",  "u8",  "u9",  "u10", "u11", "u12",
            "u13", "u14", "u15", "u16", "u17", "u21", "u22", "u23", "u24"};
        std::size_t row = 0;
        // These rows are paired by position, so the goblin codes must come first in kCodes and in
        // number order. The row index then carries on into the upgrade loop.
        for (int n = 1; n <= kGoblinTierCount; ++n, ++row) {
            out[row] = {kCodes[row], goblin_tier(n)->base_price,
                        Player::goblin_fields[static_cast<std::size_t>(n - 1)]};
        }
        for (; row < kPurchaseTierCount; ++row) {
            // Upgrade rows take their number from the code, so "u21" finds the tier with upgrade
            // 21 despite the gap. "u2" has no tier and gets the tap upgrade's price.
            const int n = std::stoi(std::string(kCodes[row].substr(1)));
            const GoblinTier* tier = tier_of_upgrade(n);
            out[row] = {
                kCodes[row], tier == nullptr ? kTapUpgradeBasePrice : tier->upgrade_base_price,
                Player::upgrade_fields[static_cast<std::size_t>(n - Player::kFirstUpgrade)]};
        }
        return out;
    }();
    return tiers;
}

std::string purchase_operation_name(const PurchaseTier& tier, PurchaseVariant v) {
    std::string name = "buy_";
    name += tier.code;
    // The variant's own value is the character to append; price_purchase builds its request from
    // the same code and character, without the prefix.
    name += static_cast<char>(v);
    return name;
}

std::optional<PurchaseOrder> price_purchase(const PurchaseTier& tier, PurchaseVariant variant,
                                            const Player& player, double p) {
    const double q = next_unit_price(tier.base_price, player.*tier.owned, p);
    PurchaseOrder order;
    order.request = std::string(tier.code) + static_cast<char>(variant);
    switch (variant) {
        case PurchaseVariant::One:
            // One unit is charged in whole gems: 12.1 costs 12.
            order.price = std::floor(q);
            break;
        case PurchaseVariant::Five:
            order.price = five_unit_price(q, p);
            break;
        case PurchaseVariant::Max: {
            const MaxPurchase max = max_purchase(q, p, player.gems);
            order.price = max.total;
            order.units = max.units;
            order.buy_all = true;
            break;
        }
    }
    // Written as a negated comparison so that a NaN price or gem count is refused too. It also
    // turns down a Max order whose single first unit costs more than the player has.
    if (!(player.gems >= order.price)) {
        return std::nullopt;
    }
    return order;
}

}  // namespace game
