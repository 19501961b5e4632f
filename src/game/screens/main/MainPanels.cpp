/*
 * Switches off groups of main-screen objects by name: one function makes the shop's purchase
 * buttons unpressable, the other hides the navigation panels listed in the header. Neither keeps
 * state, so repeating a call is harmless.
 */
#include "game/screens/main/MainPanels.h"

#include <string>

#include "game/screenkit/SceneObjects.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"

namespace game {
namespace {

struct TierRange {
    char kind;  // 'c' goblins, 'u' upgrades
    int first;
    int last;
};

constexpr std::array<TierRange, 2> kLockedTiers{{{'c', 1, 15}, {'u', 3, 17}}};
constexpr std::array<char, 3> kVariants{'a', 'b', 'c'};

}  // namespace

void lock_purchase_buttons(const platform::Engine& engine) {
    std::string name;
    for (const TierRange& range : kLockedTiers) {
        for (int tier = range.first; tier <= range.last; ++tier) {
            for (char variant : kVariants) {
                // Tier 1 of kind 'c' with variant 'a' gives "buy_c1a", and the last name built is
                // "buy_u17c". A name the scene has no button for is skipped.
                name = "buy_";
                name += range.kind;
                name += std::to_string(tier);
                name += variant;
                if (platform::Button* button = find_button(engine, name)) {
                    button->interactable = false;
                }
            }
        }
    }
}

void hide_navigation_panels(const platform::Engine& engine) {
    for (std::string_view panel : kNavigationPanels) {
        set_panel_shown(engine, panel, false);
    }
}

}  // namespace game
