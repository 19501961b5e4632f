/*
 * Two routines, both begun by setTimer, time a prize popup: one sets the ready flag that the
 * pointer handler checks, the other rewrites the seconds shown and then removes the popup. A tap
 * and the countdown both end in destroy_popup, which destroys the parent object rather than this
 * one.
 */
#include "game/screens/main/RewardPopup.h"

#include <string>

#include <spdlog/spdlog.h>

#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void RewardPopup::setTimer() {
    ready = false;
    start_routine(enable());
    start_routine(countdown());
}

platform::Routine RewardPopup::enable() {
    co_await platform::WaitForSeconds{kClosableAfterSeconds};
    ready = true;
}

platform::Routine RewardPopup::countdown() {
    // This popup, held for the whole countdown: the routine ends with this behaviour, which
    // lives below the popup, so the popup outlives every step of it.
    platform::GameObject* popup = game_object().parent();
    if (popup == nullptr) {
        co_return;
    }
    const auto texts = popup->get_components_in_children<platform::Text>();
    // With 5 seconds the loop writes 4, 3, 2 and 1 after seconds 1 to 4, and the wait below it
    // makes the fifth.
    for (int left = kCountdownSeconds - 1; left >= 1; --left) {
        co_await platform::WaitForSeconds{1.0};
        // Without a second text the waits still run, so the popup still goes on time.
        if (texts.size() >= 2) {
            texts[1]->text = "closing in " + std::to_string(left) + " secs";
        }
    }
    co_await platform::WaitForSeconds{1.0};
    destroy_popup();
}

void RewardPopup::on_pointer(platform::PointerEvent event) {
    if (event == platform::PointerEvent::Click) {
        OnPointerClick();
    }
}

void RewardPopup::OnPointerClick() {
    spdlog::debug("ready {}", ready);
    if (ready) {
        destroy_popup();
    }
}

void RewardPopup::destroy_popup() {
    if (platform::GameObject* popup = game_object().parent()) {
        spdlog::debug("destroying ");
        engine().destroy(*popup);
    }
}

}  // namespace game
