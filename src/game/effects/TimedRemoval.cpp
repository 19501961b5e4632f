/*
 * Destroys its object after a scaled wait; remove_after() stops the earlier countdown first, so
 * only the latest delay counts.
 */
#include "game/effects/TimedRemoval.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void TimedRemoval::remove_after(float seconds) {
    stop_routine(running_);
    running_ = start_routine(countdown(seconds));
}

platform::Routine TimedRemoval::countdown(float seconds) {
    co_await platform::WaitForSeconds{seconds};
    engine().destroy(game_object());
}

}  // namespace game
