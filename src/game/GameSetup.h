#pragma once

#include "platform/engine/Layout.h"

namespace game {

// Registers every behaviour type of the game under the name its layouts use.
void register_behaviours(platform::BehaviourRegistry& registry);

// The scene the game starts in.
inline constexpr const char* kFirstScene = "Titlescreen";

}  // namespace game
