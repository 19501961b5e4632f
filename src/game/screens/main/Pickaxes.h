#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Sprite.h"
#include "platform/time/UtcTime.h"

namespace platform {
class Engine;
}

namespace game {

class ColorTable;
class Player;

// The pickaxes: numbers 1 … 28 that the server grants, one of which may be equipped (0 = none).
// Their names and pictures are tables indexed by number − 1; numbers 21 … 27 are all "Basic".
struct PickaxeEntry {
    std::string_view name;
    std::string_view picture;
};
inline constexpr int kPickaxeTableSize = 27;
extern const std::array<PickaxeEntry, kPickaxeTableSize> kPickaxeTable;

inline constexpr std::string_view kBasicPickaxePicture = "Images/pickaxe_basic";
inline constexpr std::string_view kEquippedBox = "Images/rewardBoxUncommon_Default";
inline constexpr std::string_view kSlotBox = "Images/rewardBoxCommon_Default";

// The panel "Canvas_Pickaxes" lists slots 1 … 20; slot i is revealed from 2026-03-01 12:00:00 UTC
// plus (i − 1) days.
inline constexpr int kPickaxeSlots = 20;
[[nodiscard]] platform::UtcTime slot_reveal_instant(int slot);
[[nodiscard]] bool slot_revealed(int slot, platform::UtcTime now);

// The index into the tables of the picture shown beside the gem for the equipped number, or -1
// for the basic picture: no pickaxe (0), and any number the tables do not hold (negative, 28 or
// more) rather than reading outside them.
[[nodiscard]] int equipped_table_index(std::int32_t p_active);

// The pickaxe tables with their pictures loaded, and the redraws of the equipped picture and of
// the panel's slots.
class PickaxeView {
  public:
    explicit PickaxeView(platform::Engine& engine);

    // pickaxeNames and pickaxeSprites: built when the screen starts.
    std::vector<std::string> pickaxeNames;
    std::vector<platform::SpritePtr> pickaxeSprites;

    // The image "pickaxe_active" shows the equipped pickaxe (the basic picture for none).
    void show_equipped(std::int32_t p_active);
    // The equipped picture, then slot 0 and the slots 1 … 20: box pictures, and for revealed slots
    // the pickaxe's picture and name, selectable when owned.
    void redraw(const Player& player, const ColorTable& colors, platform::UtcTime now);

  private:
    void redraw_slot(int slot, const Player& player, const ColorTable& colors,
                     platform::UtcTime now, bool& stop);

    platform::Engine& engine_;
    platform::SpritePtr basic_;
    platform::SpritePtr equipped_box_;
    platform::SpritePtr slot_box_;
};

}  // namespace game
