#pragma once

// The behaviour of an NFT prize popup, on the object one level below the popup's root: a tap
// closes the popup from 2 seconds on, and the popup counts down and goes by itself at 5 seconds.
// Each popup's countdown holds that popup (the parent of this object), never a look-up by name,
// so popups of one burst each keep their own.

#include <string_view>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"

namespace game {

class RewardPopup final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "RewardPopup";
    static constexpr double kClosableAfterSeconds = 2.0;
    static constexpr int kCountdownSeconds = 5;

    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void start() override { setTimer(); }
    void on_pointer(platform::PointerEvent event) override;

    void setTimer();
    void OnPointerClick();

    bool ready = true;  // whether a tap may close the popup

  private:
    platform::Routine enable();
    platform::Routine countdown();
    void destroy_popup();
};

}  // namespace game
