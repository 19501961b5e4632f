/*
 * Draws the player's pickaxes: the equipped picture and a panel of slots revealed one a day. The
 * constructor loads names and sprites from the table once, and the redraws pick from those by
 * index. redraw() takes the player's record and the current time, refreshes the equipped picture
 * and slot 0, then walks the numbered slots until the record lacks a property for one. Scene
 * objects are looked up by name on each redraw, and a missing one is skipped.
 */
#include "game/screens/main/Pickaxes.h"

#include <chrono>

#include "game/models/ColorTable.h"
#include "game/models/GameLog.h"
#include "game/models/Player.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

// Position carries the number: pickaxe n is entry n − 1, so an entry inserted in the middle would
// rename and repaint those after it.
const std::array<PickaxeEntry, kPickaxeTableSize> kPickaxeTable{{
    {"Obsidian", "Images/pickaxe_obsidian"},
    {"Bone", "Images/pickaxe_bone"},
    {"Bronze Goblin", "Images/pickaxe_bronze_goblin"},
    {"Wooden", "Images/pickaxe_wooden"},
    {"Stone", "Images/pickaxe_stone"},
    {"Fire Storm", "Images/pickaxe_firestorm"},
    {"Enjin Premium", "Images/pickaxe_enjin_premium"},
    {"Gold Tipped", "Images/pickaxe_gold_tipped"},
    {"Emeral Crystal", "Images/pickaxe_emerald_crystal"},
    {"Diamond Encrusted", "Images/pickaxe_diamond_encrusted"},
    {"Vine", "Images/pickaxe_vine"},
    {"Dragon Fang", "Images/pickaxe_dragon_fang"},
    {"Rainbow", "Images/pickaxe_rainbow"},
    {"Frozen", "Images/pickaxe_frozen"},
    {"Bee", "Images/pickaxe_bee"},
    {"Goblin Scrap", "Images/pickaxe_goblin_scrap"},
    {"Shadow Void", "Images/pickaxe_shadow_void"},
    {"Magma", "Images/pickaxe_magma"},
    {"Ancient Runic", "Images/pickaxe_ancient_runic"},
    {"Royal", "Images/pickaxe_royal"},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
    {"Basic", kBasicPickaxePicture},
}};

platform::UtcTime slot_reveal_instant(int slot) {
    using namespace std::chrono;
    // Slot 1 adds no days and opens on 1 March at 12:00 UTC; slot 20 adds 19 and opens on 20 March
    // at 12:00.
    return platform::UtcTime{sys_days{2026y / March / 1}} + 12h + days{slot - 1};
}

bool slot_revealed(int slot, platform::UtcTime now) {
    return now >= slot_reveal_instant(slot);
}

int equipped_table_index(std::int32_t p_active) {
    // Number 1 gives index 0 and 27 gives 26, while 0 and 28 both give -1.
    if (p_active < 1 || p_active > kPickaxeTableSize) {
        return -1;
    }
    return p_active - 1;
}

PickaxeView::PickaxeView(platform::Engine& engine) : engine_(engine) {
    auto& resources = engine_.resources();
    // Both lists grow in the same pass, so one index finds the name and the picture of the same
    // pickaxe.
    for (const PickaxeEntry& entry : kPickaxeTable) {
        pickaxeNames.emplace_back(entry.name);
        pickaxeSprites.push_back(resources.load_sprite(entry.picture));
    }
    basic_ = resources.load_sprite(kBasicPickaxePicture);
    equipped_box_ = resources.load_sprite(kEquippedBox);
    slot_box_ = resources.load_sprite(kSlotBox);
}

void PickaxeView::show_equipped(std::int32_t p_active) {
    platform::Image* image = find_image(engine_, "pickaxe_active");
    if (image == nullptr) {
        return;
    }
    const int index = equipped_table_index(p_active);
    image->sprite = index < 0 ? basic_ : pickaxeSprites[static_cast<std::size_t>(index)];
}

void PickaxeView::redraw(const Player& player, const ColorTable& colors, platform::UtcTime now) {
    show_equipped(player.p_active);
    GameLog::LogMessage("axe_updated");
    if (platform::GameObject* none = engine_.find("pickaxe0")) {
        if (auto* box = none->get_component_in_children<platform::Image>()) {
            box->sprite = player.p_active == 0 ? equipped_box_ : slot_box_;
        }
    }
    // Set by the first slot without a property in the player's record; the slots after it keep
    // what they showed before.
    bool stop = false;
    for (int slot = 1; slot <= kPickaxeSlots && !stop; ++slot) {
        redraw_slot(slot, player, colors, now, stop);
    }
}

void PickaxeView::redraw_slot(int slot, const Player& player, const ColorTable& colors,
                              platform::UtcTime now, bool& stop) {
    platform::GameObject* object = engine_.find("pickaxe" + std::to_string(slot));
    if (object == nullptr) {
        return;
    }
    auto* button = object->get_component<platform::Button>();
    // Disabled up front, so a slot that has no property, is not yet revealed or is not owned stays
    // unselectable whichever way the method ends.
    if (button != nullptr) {
        button->interactable = false;
    }
    const auto images = object->get_components_in_children<platform::Image>();
    if (!images.empty()) {
        images[0]->sprite = player.p_active == slot ? equipped_box_ : slot_box_;
    }
    const auto owned = player.pickaxe(slot);
    if (!owned) {
        GameLog::LogMessage("Could not find property: p" + std::to_string(slot));
        stop = true;
        return;
    }
    // Until its day comes, a slot gets its box but keeps the picture and name it already shows,
    // even when the player owns the pickaxe.
    if (!slot_revealed(slot, now)) {
        return;
    }
    const auto index = static_cast<std::size_t>(slot - 1);
    if (images.size() >= 2) {
        images[1]->color = colors.at("white");
        images[1]->sprite = pickaxeSprites[index];
    }
    if (auto* name = object->get_component_in_children<platform::Text>()) {
        name->text = pickaxeNames[index];
    }
    if (*owned > 0 && button != nullptr) {
        button->interactable = true;
    }
}

}  // namespace game
