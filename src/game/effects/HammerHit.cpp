/*
 * Adds up frame time until endDuration is reached, then destroys the object on the next update.
 */
#include "game/effects/HammerHit.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void HammerHit::configure(const nlohmann::json& fields) {
    if (!fields.is_object()) {
        return;
    }
    // A missing key keeps the current value, but a string here makes value() throw.
    endDuration = fields.value("endDuration", endDuration);
    startDuration = fields.value("startDuration", startDuration);
}

void HammerHit::update() {
    if (currentTime < endDuration) {
        currentTime += static_cast<float>(time().delta_time());
    } else {
        engine().destroy(game_object());
    }
}

}  // namespace game
