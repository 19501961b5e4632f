#include "game/screens/main/GemDisplay.h"

#include <string_view>

#include "game/models/Player.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/Notation.h"
#include "game/screens/main/NumberFormats.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

constexpr std::int32_t kAdvertsForRank = 30;

// The goblin tiers whose presence lets the rate be shown. Tier 8 and the tiers from 10 are not
// among them.
bool has_rate_goblins(const Player& p) {
    return p.c1 > 0 || p.c2 > 0 || p.c3 > 0 || p.c4 > 0 || p.c5 > 0 || p.c6 > 0 || p.c7 > 0 ||
           p.c9 > 0;
}

std::string highlighted(std::string_view amount, std::string_view unit) {
    std::string out = "You have <color=#FFB800>";
    out.append(amount);
    out.append("</color> ");
    out.append(unit);
    return out;
}

}  // namespace

std::optional<std::string> redraw_gem_display(const platform::Engine& engine,
                                              const Player& player) {
    // Writes one text; the name of a missing one is the failure that ends the redraw.
    std::string missing;
    auto write = [&](std::string_view name, std::string value) {
        platform::Text* text = find_text(engine, name);
        if (text == nullptr) {
            missing = name;
            return false;
        }
        text->text = std::move(value);
        return true;
    };
    const std::string rank = player.ads_this_week >= kAdvertsForRank
                                 ? platform::text::format_int(player.rank)
                                 : std::string{};
    const Notation notation = shown_notation(engine);
    const bool written =
        (player.gems <= 0 ||
         write("Gems_Amount", format_amount(player.gems, notation) + " Gems")) &&
        (player.rate <= 0 || !has_rate_goblins(player) ||
         write("Gems_Rate", format_amount(player.rate, notation) + " /min")) &&
        write("zyr_balance",
              highlighted(platform::text::format_fixed(player.enj_balance, 3), "ENJ")) &&
        write("vyx_balance", highlighted(platform::text::format_int(player.vyx), "VYX")) &&
        write("PlayerRankTop", rank);
    if (written) {
        // The caption stands only beside a rank: before the player qualifies there is none.
        (void)set_panel_shown(engine, "PlayerRankTop_label", !rank.empty());
        return std::nullopt;
    }
    return "the text \"" + missing + "\" is missing from the scene";
}

}  // namespace game
