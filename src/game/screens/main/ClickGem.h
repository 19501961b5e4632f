#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Sprite.h"

namespace game {

// The tap target: the behaviour on the gem's scene object. It takes at most one tap per
// 0.1-second slot of game time (slots counted from the start of the application, so a tap at
// 9.95 s is followed by the release at 10.0 s), hides the start invitation and hands the tap to
// the screen controller. While the pointer is over the gem it shows the pickaxe pointer.
//
// Layout fields: "cursorTexture" (a picture path) and "hotSpot" [x, y].
class ClickGem final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "ClickGem";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

    void configure(const nlohmann::json& fields) override;
    void awake() override;
    void update() override;
    void on_pointer(platform::PointerEvent event) override;

    static constexpr double kSlot = 0.1;  // game seconds

    platform::SpritePtr cursorTexture;
    platform::Vec2 hotSpot{0, 0};
    double click_timer = 0;  // game time at which `clicking` is released next
    bool clicking = false;   // a tap has been taken in the current slot

  private:
    std::string cursor_path_;
    std::int64_t next_slot_ = 0;  // click_timer = next_slot_ × kSlot, free of summing errors
};

}  // namespace game
