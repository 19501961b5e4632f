#include "game/screens/main/ClickGem.h"

#include <nlohmann/json.hpp>

#include "game/screens/SceneObjects.h"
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
    if (time().time() >= click_timer) {
        clicking = false;
        ++next_slot_;
        click_timer = static_cast<double>(next_slot_) * kSlot;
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
