#pragma once

namespace platform {
class BehaviourRegistry;
}

namespace game {

// Makes the effect components known to layouts by their type names: "ParticleMove",
// "ParticleMove1", "HammerHit" and "TimedRemoval".
void register_effect_behaviours(platform::BehaviourRegistry& registry);

}  // namespace game
