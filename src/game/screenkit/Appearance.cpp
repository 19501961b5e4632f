/*
 * Works out the interface size and contrast in layers, where each later source overrides the
 * earlier one: built-in defaults, the settings service, then the stored preferences. The result is
 * turned from a percentage into a scale factor and written to the application's appearance. Sizes
 * are clamped both when read and when drawn.
 */
#include "game/screenkit/Appearance.h"

#include <algorithm>
#include <cmath>

#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"

namespace game {

namespace {

// Takes a long long so that a rounded setting is limited before it is narrowed to int: 350 becomes
// 200, 40 becomes 100.
int clamp_percent(long long percent) {
    return static_cast<int>(
        std::clamp<long long>(percent, kSmallestScalePercent, kLargestScalePercent));
}

}  // namespace

AppearanceChoice stored_appearance(const platform::Engine& engine) {
    AppearanceChoice choice;
    const auto& services = engine.services();
    if (services.settings != nullptr) {
        choice.scale_percent = clamp_percent(std::llround(services.settings->ui.scale));
        choice.high_contrast = services.settings->ui.high_contrast;
    }
    if (const auto* prefs = services.preferences) {
        // Each key is tested separately, so a preference that was never stored leaves the
        // settings' value in place.
        if (prefs->has_key(kScalePreference)) {
            choice.scale_percent = clamp_percent(prefs->get_int(kScalePreference));
        }
        if (prefs->has_key(kHighContrastPreference)) {
            choice.high_contrast = prefs->get_int(kHighContrastPreference) != 0;
        }
    }
    return choice;
}

platform::Application::Appearance to_drawn(AppearanceChoice choice) {
    return {.scale = static_cast<float>(clamp_percent(choice.scale_percent)) / 100.0f,
            .high_contrast = choice.high_contrast};
}

void apply_appearance(platform::Engine& engine) {
    engine.application().appearance = to_drawn(stored_appearance(engine));
}

void keep_appearance(platform::Engine& engine, AppearanceChoice choice) {
    choice.scale_percent = clamp_percent(choice.scale_percent);
    if (auto* prefs = engine.services().preferences) {
        prefs->set_int(kScalePreference, choice.scale_percent);
        prefs->set_int(kHighContrastPreference, choice.high_contrast ? 1 : 0);
        (void)prefs->save();  // a failure is logged by the store, and the change stays pending
    }
    // Draws the passed choice instead of reading it back, so it takes effect even without a
    // preferences service.
    engine.application().appearance = to_drawn(choice);
}

// Clamps before stepping: 150 gives 175, while 200 gives 225, which is over the limit and wraps to
// 100.
int next_scale_percent(int percent) {
    const int next = clamp_percent(percent) + kScaleStepPercent;
    return next > kLargestScalePercent ? kSmallestScalePercent : next;
}

std::string scale_label(int percent) {
    return "Interface size " + std::to_string(clamp_percent(percent)) + " %";
}

}  // namespace game
