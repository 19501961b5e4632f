#pragma once

#include <string_view>

#include "platform/engine/Behaviour.h"

namespace game {

// The Settings panel's interface controls: the size button ("Button_UiScale", which steps the
// size by a quarter up to twice the layout's and then back) and the high-contrast toggle
// ("Toggle_HighContrast"). Each change is kept in the preferences and drawn from the next frame.
class AppearanceSettings final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "AppearanceSettings";

    AppearanceSettings();
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void awake() override;

    void next_scale();             // the size button
    void high_contrast_changed();  // the toggle, after it changed

  private:
    void show_choice();
};

}  // namespace game
