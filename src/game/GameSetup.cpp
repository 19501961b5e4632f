#include "game/GameSetup.h"

namespace game {

void register_behaviours(platform::BehaviourRegistry& /*registry*/) {}

}  // namespace game
