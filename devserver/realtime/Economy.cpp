/*
 * Holds the table of goblin tiers and turns purchase codes into priced items, then works out what
 * one, five or many units cost. A code is split into a counter and a variant letter, and the
 * counter is looked up in the tier table. Prices grow by repeated multiplication from the item's
 * base price and the number owned. Nothing here keeps state between calls.
 */
#include "devserver/realtime/Economy.h"

#include <charconv>

namespace devserver::realtime {

// Row i holds tier i + 1, and find_item() indexes by number - 1, so the order must stay.
const std::array<GoblinTier, 19>& goblin_tiers() {
    static const std::array<GoblinTier, 19> tiers = {{
        {1, 10, 30, 3, 10},
        {2, 25, 75, 4, 25},
        {3, 50, 150, 5, 50},
        {4, 150, 300, 6, 150},
        {5, 250, 600, 7, 250},
        {6, 1'000, 900, 8, 1'000},
        {7, 2'500, 1'200, 9, 2'500},
        {8, 10'000, 1'800, 10, 10'000},
        {9, 20'000, 3'600, 11, 20'000},
        {10, 75'000, 5'000, 12, 75'000},
        {11, 150'000, 7'500, 13, 150'000},
        {12, 500'000, 10'000, 14, 500'000},
        {13, 1'000'000, 15'000, 15, 1'000'000},
        {14, 5'000'000, 20'000, 16, 5'000'000},
        {15, 10'000'000, 30'000, 17, 10'000'000},
        {16, 50'000'000, 60'000, 21, 25'000'000},
        {17, 50'000'000, 60'000, 22, 25'000'000},
        {18, 50'000'000, 60'000, 23, 25'000'000},
        {19, 50'000'000, 60'000, 24, 25'000'000},
    }};
    return tiers;
}

std::optional<Item> find_item(std::string_view counter) {
    if (counter.size() < 2 || (counter[0] != 'c' && counter[0] != 'u')) {
        return std::nullopt;
    }
    int number = 0;
    const auto digits = counter.substr(1);
    // A leading zero is refused, so "c01" is no second spelling of "c1".
    if (digits[0] == '0') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be digits: "c1x" stops early and is refused. A minus sign parses, but
    // the range check or the search below turns it away.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (counter[0] == 'c') {
        if (number < 1 || number > 19) {
            return std::nullopt;
        }
        return Item{'c', number, goblin_tiers()[number - 1].base_price, 0};
    }
    if (number == 2) {
        return Item{'u', 2, kU2BasePrice, 0};
    }
    for (const auto& tier : goblin_tiers()) {
        if (tier.upgrade == number) {
            return Item{'u', number, tier.upgrade_base_price, tier.number};
        }
    }
    return std::nullopt;  // u18, u19, u20 are granted, never bought
}

std::optional<PurchaseCode> parse_purchase_code(std::string_view code) {
    if (code.size() < 3) {
        return std::nullopt;
    }
    // The last letter is the variant and the rest the counter: "c12b" is c12, five units.
    const char variant = code.back();
    if (variant != 'a' && variant != 'b' && variant != 'c') {
        return std::nullopt;
    }
    auto item = find_item(code.substr(0, code.size() - 1));
    if (!item) {
        return std::nullopt;
    }
    return PurchaseCode{*item, variant};
}

double next_unit_price(double base, int owned, double p) {
    double q = base;
    // Base 10 with two owned goes 10, 11, 12.1. A power function could round differently from the
    // client's steps.
    for (int i = 0; i < owned; ++i) {
        q *= p;
    }
    return q;
}

double five_unit_price(double base, int owned, double p) {
    double term = next_unit_price(base, owned, p);
    double sum = term;
    for (int i = 1; i < 5; ++i) {
        term *= p;
        sum += term;
    }
    return sum;
}

// With base 10, none owned and 35 gems the total grows 10, 21, 33.1; the next unit would make
// 46.41, so the result is 3 units for 33.1.
BulkPurchase bulk_purchase(double base, int owned, double gems, int limit, double p) {
    if (limit > kMaxBulkUnits) {
        limit = kMaxBulkUnits;
    }
    const double q = next_unit_price(base, owned, p);
    BulkPurchase result{1, q};
    double next = q;
    for (int i = 0; i < kMaxBulkUnits - 1 && result.units < limit; ++i) {
        next *= p;
        if (gems >= result.total + next) {
            result.total += next;
            ++result.units;
        } else {
            break;
        }
    }
    return result;
}

double pickaxe_multiplier(int owned_pickaxes) {
    static constexpr std::array<double, 10> table = {1.0, 2.0,  2.3, 2.5,  2.7,
                                                     2.8, 2.85, 2.9, 2.95, 3.0};
    // Counts outside the table are held to its ends: none gives 1.0, nine or more give 3.0.
    if (owned_pickaxes <= 0) {
        return table[0];
    }
    if (owned_pickaxes >= 9) {
        return table[9];
    }
    return table[static_cast<std::size_t>(owned_pickaxes)];
}

}  // namespace devserver::realtime
