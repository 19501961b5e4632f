/*
 * Registers the four effect component types, each under its own kTypeName, the same text its
 * kind() returns, so the registered name and the reported kind stay equal.
 */
#include "game/effects/EffectBehaviours.h"

#include <string>

#include "game/effects/FloatingNumber.h"
#include "game/effects/HammerHit.h"
#include "game/effects/TimedRemoval.h"
#include "platform/engine/Layout.h"

namespace game {

void register_effect_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<ParticleMove>(std::string{ParticleMove::kTypeName});
    registry.add<ParticleMove1>(std::string{ParticleMove1::kTypeName});
    registry.add<HammerHit>(std::string{HammerHit::kTypeName});
    registry.add<TimedRemoval>(std::string{TimedRemoval::kTypeName});
}

}  // namespace game
