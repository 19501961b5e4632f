#pragma once

#include <optional>
#include <string>

namespace platform {
class Engine;
}

namespace game {

class Player;

// Redraws the balance texts at the top of the main screen from the player record:
// "Gems_Amount" (only above 0 gems), "Gems_Rate" (only with a rate above 0 and goblins of the
// tiers that count), "zyr_balance", "vyx_balance" and "PlayerRankTop" (only for players with 30
// adverts this week). The first missing text stops the redraw; its description is returned, and
// the texts before it keep what was written.
[[nodiscard]] std::optional<std::string> redraw_gem_display(const platform::Engine& engine,
                                                            const Player& player);

}  // namespace game
