/*
 * Fills the shop's goblin and upgrade cards with titles, prices and button states taken from the
 * player's data. write_descriptions lays down the fixed texts and the zero-state titles;
 * characters_updated and upgrades_updated then redraw the cards, each through redraw_card, and
 * light the borders through gild. Scene elements are addressed by names built from a kind letter,
 * a number and, for buttons and prices, a variant letter. A helper that misses an element returns
 * a message, and its callers pass that up at once, so the elements after it keep what they showed
 * before.
 */
#include "game/screens/main/Shop.h"

#include <utility>

#include "game/models/ColorTable.h"
#include "game/models/GameLog.h"
#include "game/models/Player.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/Catalogue.h"
#include "game/screens/main/Notation.h"
#include "game/screens/main/NumberFormats.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

// Each use must be closed with kHighlightEnd, or the colour runs on over the rest of the text.
constexpr std::string_view kHighlight = "<color=#FFB800>";
constexpr std::string_view kHighlightEnd = "</color>";

// The special tiers of the upgrade panel, and the markers whose borders they light.
constexpr int kSpecialGoblin = 18;
constexpr int kMarkerOfSpecialGoblin = 16;
// u19 steps its picture up at these levels.
constexpr std::int32_t kDrillLevel = 9;
constexpr std::int32_t kDrillSquadLevel = 12;
// Percent of boost for each point of dragon power: 40 points show as 1%.
constexpr double kDragonPowerPercent = 0.025;
constexpr double kSpecialGoblinPercent = 0.1;

// Builds the failure message that the redraw helpers return; it writes nothing to the log itself.
std::string missing(std::string_view what, std::string_view name) {
    return "the " + std::string(what) + " \"" + std::string(name) + "\" is missing from the scene";
}

// A count of 0 gives the singular, so the zero-state titles in write_descriptions spell out their
// plural instead of calling this.
std::string plural_goblin(std::int32_t count) {
    return count > 1 ? " Goblins" : " Goblin";
}

// A text that must exist: its absence is the failure that ends the redraw.
std::optional<std::string> write(const platform::Engine& engine, const std::string& name,
                                 std::string value) {
    if (!set_text(engine, name, std::move(value))) {
        return missing("text", name);
    }
    return std::nullopt;
}

}  // namespace

std::string goblin_card_title(std::int32_t owned, std::string_view name) {
    return std::string(kHighlight) + platform::text::format_int(owned) +
           std::string(kHighlightEnd) + " " + std::string(name) + plural_goblin(owned);
}

// The level is turned into a percentage by putting a 0 behind its digits: level 3 reads 30%, level
// 12 reads 120%. Level 0 would read 00%, which redraw_card prevents by writing titles only from 1
// on.
std::string upgrade_card_title(std::int32_t level, std::string_view name) {
    return std::string(kHighlight) + platform::text::format_int(level) + "0%" +
           std::string(kHighlightEnd) + " " + std::string(name) + plural_goblin(level);
}

// Unlike the goblin titles this one is also right for level 0, where it takes the plural, so
// write_descriptions uses it for the starting text.
std::string tap_upgrade_card_title(std::int32_t level) {
    return std::string(kHighlight) + platform::text::format_int(level) +
           std::string(kHighlightEnd) + " " + std::string(kTapUpgradeName) +
           (level == 1 ? "" : "s");
}

// What distinguishes a goblin card from an upgrade card.
struct Shop::Card {
    char kind;  // 'c' or 'u': the prefix of every element name on the card
    // The number in the element names: the tier for a goblin card, but the upgrade's own number
    // for an upgrade card, which need not equal the tier.
    int number;
    // Goblins owned or upgrade level. It decides whether the title is written and is the count
    // from which the next unit's price is worked out.
    std::int32_t owned;
    std::string title;  // written only when owned ≥ 1
    double base_price;
    bool purchasable;  // upgrades need a goblin of their tier
};

Shop::Shop(platform::Engine& engine, const ColorTable& colors) : engine_(engine), colors_(colors) {}

// Run this before the redraws: it puts the titles back to their zero state, and only a later
// redraw brings the real counts back. Results are dropped on purpose, so one absent text doesn't
// keep the others from being written.
void Shop::write_descriptions() {
    const std::string highlight(kHighlight);
    const std::string end(kHighlightEnd);
    for (int n = 1; n <= kGoblinTierCount; ++n) {
        // The pointer is dereferenced at once, so n has to stay a valid tier number.
        const GoblinTier& tier = *goblin_tier(n);
        const std::string name(tier.name);
        const std::string upgrade = std::to_string(tier.upgrade);
        // The title none owned shows; the first goblin replaces it (goblin_card_title).
        (void)set_text(engine_, "title_c" + std::to_string(n),
                       highlight + "0" + end + " " + name + " Goblins");
        (void)set_text(engine_, "Text_c" + std::to_string(n),
                       "Each " + name + " Goblin collects " + highlight +
                           platform::text::format_n0(tier.rate) + end + " gems per minute");
        (void)set_text(engine_, "Text_u" + upgrade,
                       "Each " + name + " Goblin collects +10% gems per minute");
        // The title a level of 0 shows; the first level replaces it (upgrade_card_title).
        (void)set_text(engine_, "title_u" + upgrade,
                       highlight + "0%" + end + " " + name + " Goblins");
    }

    // The per-tap upgrade and the three specials, whose own texts the redraws write only once
    // there is something to show.
    const std::string special(kSpecialGoblinName);
    const std::pair<const char*, std::string> defaults[] = {
        {"title_u2", tap_upgrade_card_title(0)},
        {"Text_u2", "Each " + std::string(kTapUpgradeName) + " adds " + highlight +
                        platform::text::format_int(kTapUpgradeGemsPerLevel) + end +
                        " gems to every tap"},
        {"title_u18", special + " Goblins"},
        {"Text_u18", "Each " + special + " Goblin boosts entire production"},
        {"title_u19", "Goblin NFTs"},
        {"Text_u19", "Goblin nfts boost entire production"},
        {"title_u20", "Dragon Power"},
        {"Text_u20", "Dragon power boosts entire production"},
    };
    for (const auto& [name, text] : defaults) {
        (void)set_text(engine_, name, text);
    }
}

// Redraws one card in a fixed order: title, then the button and price for one unit (a), for five
// (b) and for the largest purchase (c), then the label with the maximum. Returns the message of
// the failure that stopped it, or nothing when the card was finished.
std::optional<std::string> Shop::redraw_card(const Card& card, const Player& player, double p) {
    const std::string n = std::to_string(card.number);
    const std::string kind(1, card.kind);
    if (card.owned >= 1) {
        if (auto failure = write(engine_, "title_" + kind + n, card.title)) {
            return failure;
        }
    }
    const double gems = player.gems;
    // One purchase button: usable or not, and its colour image (the second image of the button
    // object and its children) purple or black to match.
    auto set_button = [&](char variant, bool usable) -> std::optional<std::string> {
        const std::string name = "buy_" + kind + n + variant;
        platform::Button* button = find_button(engine_, name);
        if (button == nullptr) {
            return missing("button", name);
        }
        // The index counts from 0, so 1 asks for the second image.
        platform::Image* colour =
            button->game_object().get_component_in_children<platform::Image>(1);
        // The button itself was found, so no look-up by name has reported this absence; it is
        // reported here before the failure is returned.
        if (colour == nullptr) {
            report_missing("colour image of the button", name);
            return missing("colour image of the button", name);
        }
        // One value drives both the button and its colour, so the two can't disagree. An upgrade
        // without a goblin of its tier stays black however many gems there are, while its prices
        // are still written.
        const bool interactable = usable && card.purchasable;
        button->interactable = interactable;
        colour->color = colors_.at(interactable ? "button_purple" : "black");
        return std::nullopt;
    };

    // Read from the scene once per card, so its prices all share one notation.
    const Notation notation = shown_notation(engine_);
    // Must come first: the five-unit price and the largest purchase both start from this price,
    // not from the base price. Having exactly q gems is enough to buy.
    const double q = next_unit_price(card.base_price, card.owned, p);
    if (auto failure = set_button('a', q <= gems)) {
        return failure;
    }
    // A price that cannot be written does not cost the rest of the card.
    if (auto failure = write(engine_, "price_" + kind + n + "a", format_amount(q, notation))) {
        GameLog::LogMessage("ERROR " + n + " || " + *failure);
    }

    const double five = five_unit_price(q, p);
    if (auto failure = set_button('b', gems >= five)) {
        return failure;
    }
    if (auto failure = write(engine_, "price_" + kind + n + "b", format_amount(five, notation))) {
        return failure;
    }

    const MaxPurchase max = max_purchase(q, p, gems);
    // A total above the player's gems means that nothing can be bought. The price is then emptied
    // and the label loses its number, so figures from an earlier redraw don't stay on the card.
    const bool affordable = max.total <= gems;
    if (auto failure = set_button('c', affordable)) {
        return failure;
    }
    if (auto failure = write(engine_, "price_" + kind + n + "c",
                             affordable ? format_amount(max.total, notation) : std::string{})) {
        return failure;
    }
    return write(engine_, "max_" + kind + n,
                 affordable ? "Max +" + platform::text::format_int(max.units) : "Max ");
}

// A goblin card has no precondition beyond its price, hence the fixed true for purchasable.
std::optional<std::string> Shop::update_characters_title(int number, std::int32_t amount_owned,
                                                         std::string_view name,
                                                         const Player& player, double p) {
    return redraw_card({'c', number, amount_owned, goblin_card_title(amount_owned, name),
                        goblin_card_base_price(number), true},
                       player, p);
}

// The per-tap upgrade is card u2. It belongs to no goblin tier, so it needs no goblin and has its
// own title and base price.
std::optional<std::string> Shop::update_tap_upgrade_title(const Player& player, double p) {
    return redraw_card(
        {'u', 2, player.u2, tap_upgrade_card_title(player.u2), kTapUpgradeBasePrice, true}, player,
        p);
}

// The number is the upgrade's, not the tier's; has_character tells whether a goblin of the
// matching tier is owned and becomes the card's purchasable flag.
std::optional<std::string> Shop::update_upgrades_title(int number, std::int32_t amount_owned,
                                                       std::string_view name, bool has_character,
                                                       const Player& player, double p) {
    return redraw_card({'u', number, amount_owned, upgrade_card_title(amount_owned, name),
                        upgrade_card_base_price(number), has_character},
                       player, p);
}

// Colours a border gold for a positive marker. For zero or less it returns before the look-up: the
// colour is left as it is, and a missing image is no failure.
std::optional<std::string> Shop::gild(std::string_view border, std::int32_t marker) {
    if (marker <= 0) {
        return std::nullopt;
    }
    platform::Image* image = find_image(engine_, border);
    if (image == nullptr) {
        return missing("image", border);
    }
    image->color = colors_.at("gold");
    return std::nullopt;
}

// Draws the click counter, then the goblin cards, then their borders. With the order fixed, a
// missing border leaves the cards already up to date, while a missing card element also leaves the
// borders undrawn.
void Shop::characters_updated(const Player& player, double p) {
    GameLog::LogMessage("CHARACTERS UPDATED");
    auto redraw = [&]() -> std::optional<std::string> {
        if (auto failure = write(engine_, "click_remaining",
                                 platform::text::format_int(player.clicks_remaining))) {
            return failure;
        }
        for (int n = 1; n <= kGoblinTierCount; ++n) {
            // The table holds pointers to Player's members and counts from 0, so tier 1 is entry
            // 0.
            const std::int32_t owned =
                player.*Player::goblin_fields[static_cast<std::size_t>(n - 1)];
            if (auto failure = update_characters_title(n, owned, goblin_tier(n)->name, player, p)) {
                return failure;
            }
        }
        // Tiers 16 … 19 take their markers from m17 … m20; m16 belongs to the special goblin.
        for (int n = 1; n <= kGoblinTierCount; ++n) {
            const int marker = n <= 15 ? n : n + 1;
            if (auto failure =
                    gild("border_c" + std::to_string(n),
                         player.*Player::marker_fields[static_cast<std::size_t>(marker - 1)])) {
                return failure;
            }
        }
        return std::nullopt;
    };
    // A missing element has been logged where it was looked up; the redraw ends there.
    (void)redraw();
}

// Redraws the special goblin, the goblin NFTs and the dragon power, which have no price or button
// here. A title with nothing to show isn't written, so the text from write_descriptions stays.
std::optional<std::string> Shop::redraw_specials(const Player& player) {
    const std::string special(kSpecialGoblinName);
    if (player.u18 == 1 && player.m16 == 0) {
        if (auto failure = write(engine_, "title_u18",
                                 special + " Goblin + " + std::string(kHighlight) +
                                     "0.2% boost to all" + std::string(kHighlightEnd))) {
            return failure;
        }
    } else if (player.u18 > 1 || player.m16 > 0) {
        // Each special goblin counts 0.1 and a set m16 adds a flat 1: five goblins without m16
        // give 0.5, and m16 without goblins gives 1.
        const double value = player.u18 * kSpecialGoblinPercent + (player.m16 > 0 ? 1.0 : 0.0);
        if (auto failure = write(engine_, "title_u18",
                                 special + " Goblins + " + std::string(kHighlight) +
                                     platform::text::format_general(value) + "% boost to all" +
                                     std::string(kHighlightEnd))) {
            return failure;
        }
    }

    if (player.u19 > 0) {
        // The higher threshold is tested first, since a level of 12 also passes the test for 9.
        // Levels 1 to 8 show the cart, 9 to 11 the drill, and 12 and up the squad.
        const std::string_view picture = player.u19 >= kDrillSquadLevel
                                             ? "Images/Goblin_Drill_Squad_small"
                                         : player.u19 >= kDrillLevel ? "Images/Goblin_Drill_small"
                                                                     : "Images/Goblin_Cart_small";
        if (auto failure = write(engine_, "title_u19",
                                 "Goblin NFTs + " + std::string(kHighlight) +
                                     platform::text::format_int(player.u19) + "%" +
                                     std::string(kHighlightEnd))) {
            return failure;
        }
        if (auto failure = write(engine_, "Text_u19", "Goblin nfts boost entire production")) {
            return failure;
        }
        platform::Image* image = find_image(engine_, "delvora_nft_image");
        if (image == nullptr) {
            return missing("image", "delvora_nft_image");
        }
        image->sprite = engine_.resources().load_sprite(picture);
        // Undoes the deactivation done below when u19 is 0.
        image->game_object().set_active(true);
        // The level itself serves as the marker here; it is above 0 in this branch, so the border
        // turns gold. The dragon border works the same way.
        if (auto failure = gild("border_u19", player.u19)) {
            return failure;
        }
    } else if (platform::Image* image = find_image(engine_, "delvora_nft_image")) {
        // No goblin NFT yet: no picture, rather than an empty square.
        image->game_object().set_active(false);
    }

    if (player.dragon_power > 0) {
        if (auto failure = write(
                engine_, "title_u20",
                "Dragon Power + " + std::string(kHighlight) +
                    platform::text::format_general(player.dragon_power * kDragonPowerPercent) +
                    "% boost to all" + std::string(kHighlightEnd))) {
            return failure;
        }
        if (auto failure = gild("border_u20", player.dragon_power)) {
            return failure;
        }
    }
    return std::nullopt;
}

// Draws the per-tap card, the tier upgrades, the specials and last the borders. Each upgrade card
// also depends on the goblin counts, so a first goblin of a tier unlocks its upgrade buttons only
// when this runs again.
void Shop::upgrades_updated(const Player& player, double p) {
    GameLog::LogMessage("UPGRADES UPDATED");
    auto redraw = [&]() -> std::optional<std::string> {
        if (auto failure = update_tap_upgrade_title(player, p)) {
            return failure;
        }
        for (int n = 1; n <= kGoblinTierCount; ++n) {
            const GoblinTier& tier = *goblin_tier(n);
            // The upgrade number is shifted by kFirstUpgrade to index the table of levels, while
            // the goblin count below is indexed by tier.
            const std::int32_t level = player.*Player::upgrade_fields[static_cast<std::size_t>(
                                                   tier.upgrade - Player::kFirstUpgrade)];
            const bool has_character =
                player.*Player::goblin_fields[static_cast<std::size_t>(n - 1)] > 0;
            if (auto failure = update_upgrades_title(tier.upgrade, level, tier.name, has_character,
                                                     player, p)) {
                return failure;
            }
        }
        if (auto failure = redraw_specials(player)) {
            return failure;
        }
        // Borders: u1 … u15 from m1 … m15, the special goblin from m16, u21 … u24 from m17 … m20.
        for (int marker = 1; marker <= Player::kMarkers; ++marker) {
            // The loop runs over markers, not cards, so each marker lights one border: 15 goes to
            // u15, 16 to u18 and 17 to u21.
            const int card = marker <= 15                       ? marker
                             : marker == kMarkerOfSpecialGoblin ? kSpecialGoblin
                                                                : marker + 4;
            if (auto failure =
                    gild("border_u" + std::to_string(card),
                         player.*Player::marker_fields[static_cast<std::size_t>(marker - 1)])) {
                return failure;
            }
        }
        return std::nullopt;
    };
    // A missing element has been logged where it was looked up; the redraw ends there.
    (void)redraw();
}

}  // namespace game
