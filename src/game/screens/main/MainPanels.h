#pragma once

#include <array>
#include <string_view>

namespace platform {
class Engine;
}

// The panels of the main screen that the navigation switches between, and the shop buttons that
// hiding them locks until the shop redraws.
namespace game {

// Hidden together whenever the player moves to another panel.
inline constexpr std::array<std::string_view, 12> kNavigationPanels{
    "Canvas_Gem",        "Canvas_Recruit",          "Canvas_Boosts",
    "Canvas_Rankings",   "Canvas_PreviousRankings", "Canvas_Settings",
    "Canvas_Deposit",    "Canvas_Withdraw",         "Canvas_NFT_link",
    "Canvas_NFT_linked", "Canvas_previous_winner",  "Canvas_rankings_info_panel",
};

// The goblin tiers 1 … 15 and the upgrade tiers 3 … 17 have their "a", "b" and "c" purchase
// buttons locked; the other tiers' buttons are left as they are.
void lock_purchase_buttons(const platform::Engine& engine);

// Hides every navigation panel.
void hide_navigation_panels(const platform::Engine& engine);

}  // namespace game
