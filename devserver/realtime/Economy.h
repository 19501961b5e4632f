#pragma once

// The server's copy of the mining economy: the catalogue, the prices (computed exactly as the
// client computes them, so that what the client takes off its display is what the server
// charges), production per minute and the credit of one tap batch.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace devserver::realtime {

struct GoblinTier {
    int number;              // N of cN
    double base_price;       // price of the first goblin
    double rate_per_minute;  // gems each goblin mines per minute
    int upgrade;             // M of the uM that adds 10 % per level to this tier
    double upgrade_base_price;
};

// Tiers c1 .. c19, in order.
[[nodiscard]] const std::array<GoblinTier, 19>& goblin_tiers();

// Growth of every price per unit already owned.
inline constexpr double kPriceIncrease = 1.1;
// The largest number of units one "as many as affordable" purchase buys.
inline constexpr int kMaxBulkUnits = 101;
// u2 has no goblin tier; each level adds this many gems per tap.
inline constexpr double kU2BasePrice = 50.0;
inline constexpr int kPerClickPerU2Level = 4;
inline constexpr int kBasePerClick = 10;
// Above this production rate a tap batch pays a tenth of a minute's production instead.
inline constexpr double kRateForRateBasedTaps = 500.0;
// Tap batches granted per UTC day, and the shortest spacing between two credited batches (one
// batch takes nine taps at most ten a second; the margin absorbs network jitter).
inline constexpr int kDailyTapBatches = 500;
inline constexpr double kMinSecondsBetweenBatches = 0.8;
// Each unit of u18 (the advert boost) adds 0.1 % to all production.
inline constexpr double kBoostPerU18 = 0.001;
inline constexpr double kUpgradeBoostPerLevel = 0.10;
inline constexpr double kVideoBoostFactor = 2.0;
inline constexpr double kVideoBoostSeconds = 3600.0;

// A purchasable counter: "c1" .. "c19", "u2" .. "u17", "u21" .. "u24".
struct Item {
    char kind = 'c';  // 'c' goblin, 'u' upgrade
    int number = 0;
    double base_price = 0.0;
    // For an upgrade of a goblin tier: that tier's number (the upgrade needs one goblin of it);
    // 0 for u2 and for goblins.
    int required_goblin = 0;
};

// A purchase code: an item and the variant letter 'a' (one), 'b' (five) or 'c' (as many as
// affordable).
struct PurchaseCode {
    Item item;
    char variant = 'a';
};

[[nodiscard]] std::optional<Item> find_item(std::string_view counter);
// "c1a", "u24c", ...; nullopt for anything else.
[[nodiscard]] std::optional<PurchaseCode> parse_purchase_code(std::string_view code);

// The next unit's price with `owned` already owned: base × p^owned, multiplied step by step.
[[nodiscard]] double next_unit_price(double base, int owned, double p = kPriceIncrease);
// The next five units: q + qp + qp² + qp³ + qp⁴, summed left to right.
[[nodiscard]] double five_unit_price(double base, int owned, double p = kPriceIncrease);

struct BulkPurchase {
    int units = 0;
    double total = 0.0;
};
// The most units (1 .. limit, limit at most kMaxBulkUnits) that gems pays for, grown one unit at
// a time as the client grows it; units is 1 and total the one-unit price even when gems cannot
// pay for that one (the caller checks total against gems).
[[nodiscard]] BulkPurchase bulk_purchase(double base, int owned, double gems,
                                         int limit = kMaxBulkUnits, double p = kPriceIncrease);

// The tap multiplier for owning n of the pickaxes p1 .. p20.
[[nodiscard]] double pickaxe_multiplier(int owned_pickaxes);

}  // namespace devserver::realtime
