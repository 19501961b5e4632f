#include "game/screens/main/ClickGem.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void ClickGem::configure(const nlohmann::json& fields) {
    if (auto it = fields.find("cursorTexture"); it != fields.end() && it->is_string()) {
        cursor_path_ = it->get<std::string>();
    }
    if (auto it = fields.find("hotSpot"); it != fields.end() && it->is_array() && it->size() >= 2 &&
                                          (*it)[0].is_number() && (*it)[1].is_number()) {
        hotSpot = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    }
}

void ClickGem::awake() {
    if (!cursor_path_.empty()) {
        cursorTexture = engine().resources().load_sprite(cursor_path_);
    }
}

void ClickGem::update() {
    const double now = time().time();
    if (now >= click_timer) {
        clicking = false;
        // The next slot after now, however many passed since the last frame (a gem placed late in
        // the run, a stall): one tap per slot, never one per frame while the count catches up.
        next_slot_ =
            std::max(next_slot_ + 1, static_cast<std::int64_t>(std::floor(now / kSlot)) + 1);
        click_timer = static_cast<double>(next_slot_) * kSlot;
    }
    // Space taps the gem; the front end sends it only while no control has the keyboard focus and
    // no panel stands over the screen, once per key press.
    if (engine().input().key_down(platform::Key::Space) && engine().is_shown(game_object())) {
        on_pointer(platform::PointerEvent::Click);
    }
}

void ClickGem::on_pointer(platform::PointerEvent event) {
    switch (event) {
        case platform::PointerEvent::Click: {
            if (clicking) {
                return;
            }
            set_panel_shown(engine(), "Canvas_Start", false);
            clicking = true;
            platform::GameObject* camera = engine().find(MainMenu::kObjectName);
            if (auto* menu = camera == nullptr ? nullptr : camera->get_component<MainMenu>()) {
                menu->click();
            }
            return;
        }
        case platform::PointerEvent::Enter:
            engine().application().set_cursor(cursorTexture, hotSpot);
            return;
        case platform::PointerEvent::Exit:
            engine().application().reset_cursor();
            return;
    }
}

}  // namespace game
