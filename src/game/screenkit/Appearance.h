#pragma once

// The player's choice of how the interface is drawn: its size (100 to 200 per cent) and the
// high-contrast look. The settings file gives the starting choice (ui.scale, ui.high_contrast);
// what the player picks in the Settings panel is kept in the preferences and wins from then on.
// Nothing of it is ever sent anywhere.

#include <string>

#include "platform/engine/Application.h"

namespace platform {
class Engine;
}

namespace game {

struct AppearanceChoice {
    int scale_percent = 100;
    bool high_contrast = false;
    bool operator==(const AppearanceChoice&) const = default;
};

inline constexpr int kSmallestScalePercent = 100;
inline constexpr int kLargestScalePercent = 200;
inline constexpr int kScaleStepPercent = 25;

// The preference keys.
inline constexpr const char* kScalePreference = "ui_scale_percent";
inline constexpr const char* kHighContrastPreference = "ui_high_contrast";

// The choice kept in the preferences, else the settings', else the defaults; a stored size out
// of range is brought into it.
[[nodiscard]] AppearanceChoice stored_appearance(const platform::Engine& engine);
// Keeps the choice in the preferences (saved at once) and applies it.
void keep_appearance(platform::Engine& engine, AppearanceChoice choice);
// Hands the stored choice to the front end (Application::appearance).
void apply_appearance(platform::Engine& engine);
[[nodiscard]] platform::Application::Appearance to_drawn(AppearanceChoice choice);

// The next size of the Settings panel's size button: one step larger, and from the largest back
// to the smallest.
[[nodiscard]] int next_scale_percent(int percent);
// The size button's label ("Interface size 150 %").
[[nodiscard]] std::string scale_label(int percent);

}  // namespace game
