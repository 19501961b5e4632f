/*
 * Runs the label as a small state machine, polled each frame: down_ marks a lost link, and
 * back_until_ holds the end of a running notice, or -1 for none. The reconnect callback shares
 * that state, so whichever notices the loss first puts the text up.
 */
#include "game/screens/main/LinkIndicator.h"

#include <string>

#include "game/networking/NetworkingManager.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void LinkIndicator::start() {
    hide();
}

void LinkIndicator::update() {
    NetworkingManager* manager = NetworkingManager::Instance(engine());
    if (manager == nullptr) {
        return;
    }
    if (!notice_held_) {
        notice_held_ = true;
        subscriptions().keep(manager->notify_reconnects([this] { return reconnect_announced(); }));
    }
    const double now = time().unscaled_time();
    if (!manager->IsConnected() || manager->waiting_requests() > 0) {
        // Shown only on the change to down: a show on every frame would keep refreshing
        // shown_in_frame_, which reconnect_announced() compares with the current frame.
        if (!down_) {
            show(kReconnecting);
        }
        down_ = true;
        back_until_ = -1;
        return;
    }
    if (down_) {
        down_ = false;
        back_until_ = now + kBackOnlineSeconds;
        show(kBackOnline);
    } else if (back_until_ >= 0 && now >= back_until_) {
        back_until_ = -1;
        hide();
    }
}

// Text set in frame 12 gives false for the rest of frame 12 and true from frame 13, while the link
// stays down.
bool LinkIndicator::reconnect_announced() {
    if (down_ && shown_in_frame_ < time().frame_count()) {
        return true;
    }
    if (!down_) {
        down_ = true;
        back_until_ = -1;
        show(kReconnecting);
    }
    return false;
}

void LinkIndicator::show(std::string_view text) {
    if (auto* label = game_object().get_component<platform::Text>()) {
        label->text = std::string(text);
        label->enabled = true;
    }
    shown_in_frame_ = time().frame_count();
}

void LinkIndicator::hide() {
    if (auto* label = game_object().get_component<platform::Text>()) {
        label->text.clear();
        label->enabled = false;
    }
}

}  // namespace game
