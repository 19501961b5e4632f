#pragma once

#include <string_view>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"

namespace game {

// Removes its object after a delay of game time: what a burst carries so that it goes on its own
// timer, whatever becomes of the screen that started it.
class TimedRemoval final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "TimedRemoval";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

    // Starts the countdown; called again, it starts over. Needs the object placed in the scene.
    void remove_after(float seconds);

  private:
    platform::Routine countdown(float seconds);
    platform::RoutineHandle running_;
};

}  // namespace game
