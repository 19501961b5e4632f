/*
 * Fills the registry that layouts look behaviour types up in by name; main() does this before it
 * loads the first scene.
 */
#include "game/GameSetup.h"

#include "game/ads/AudioAdHandler.h"
#include "game/models/Library.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/title/Titlescreen.h"

namespace game {

void register_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<Library>("Library");
    registry.add<Titlescreen>("Titlescreen");
    register_main_screen_behaviours(registry);
    register_advert_behaviours(registry);
}

}  // namespace game
