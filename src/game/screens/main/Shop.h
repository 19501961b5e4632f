#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Engine;
}

namespace game {

class ColorTable;
class Player;

// The two shop panels of the main screen: "Canvas_Recruit" with the nineteen goblin cards and
// "Canvas_Boosts" with the per-tap upgrade u2, the upgrade cards and the three display-only
// specials. Every redraw reads the player record and the growth factor it is given; the panels
// hold no state of their own.
//
// A card's failure (a missing element) is returned as its description; the redraws log it as
// "ERROR " + description and stop there, keeping what they already wrote.
class Shop {
  public:
    Shop(platform::Engine& engine, const ColorTable& colors);

    // "Text_c1" … "Text_c19" and the upgrade descriptions, and the titles every card of the
    // upgrade panel shows until its level (or the server) gives it another: written once when the
    // screen starts, so that no card is blank for a new player.
    void write_descriptions();

    // One goblin card: title (only when at least one is owned), the three purchase buttons with
    // their colour and price, and the "Max +k" label.
    [[nodiscard]] std::optional<std::string> update_characters_title(int number,
                                                                     std::int32_t amount_owned,
                                                                     std::string_view name,
                                                                     const Player& player,
                                                                     double p);
    // The per-tap upgrade's card: as an upgrade card at its own base price, without a goblin tier.
    [[nodiscard]] std::optional<std::string> update_tap_upgrade_title(const Player& player,
                                                                      double p);
    // One upgrade card; its buttons stay inactive and black unless the goblin tier is owned.
    [[nodiscard]] std::optional<std::string> update_upgrades_title(int number,
                                                                   std::int32_t amount_owned,
                                                                   std::string_view name,
                                                                   bool has_character,
                                                                   const Player& player, double p);

    void characters_updated(const Player& player, double p);
    void upgrades_updated(const Player& player, double p);

  private:
    struct Card;
    [[nodiscard]] std::optional<std::string> redraw_card(const Card& card, const Player& player,
                                                         double p);
    [[nodiscard]] std::optional<std::string> redraw_specials(const Player& player);
    [[nodiscard]] std::optional<std::string> gild(std::string_view border, std::int32_t marker);

    platform::Engine& engine_;
    const ColorTable& colors_;
};

// "<color=#FFB800>3</color> Digger Goblins": the goblin card's title for `owned` ≥ 1.
[[nodiscard]] std::string goblin_card_title(std::int32_t owned, std::string_view name);
// "<color=#FFB800>30%</color> Digger Goblins": the level followed by "0%".
[[nodiscard]] std::string upgrade_card_title(std::int32_t level, std::string_view name);
// "<color=#FFB800>3</color> Sharper Picks": the per-tap upgrade's level (0 before the first).
[[nodiscard]] std::string tap_upgrade_card_title(std::int32_t level);

}  // namespace game
