/*
 * Keeps two settings controls in step with the stored appearance, of which this class holds no
 * copy. Each handler reads the stored choice afresh, changes one value and stores the whole, so a
 * new size keeps the contrast and the reverse. On awake the stored choice is applied before the
 * controls show it.
 */
#include "game/screens/main/AppearanceSettings.h"

#include "game/screenkit/Appearance.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"

namespace game {

namespace {
constexpr std::string_view kScaleLabel = "Button_UiScale_label";
constexpr std::string_view kContrastToggle = "Toggle_HighContrast";
}  // namespace

AppearanceSettings::AppearanceSettings() {
    add_operation("next_scale", [this] { next_scale(); });
    add_operation("high_contrast_changed", [this] { high_contrast_changed(); });
}

void AppearanceSettings::awake() {
    apply_appearance(engine());
    show_choice();
}

void AppearanceSettings::show_choice() {
    const AppearanceChoice choice = stored_appearance(engine());
    (void)set_text(engine(), kScaleLabel, scale_label(choice.scale_percent));
    if (platform::Toggle* toggle = find_toggle(engine(), kContrastToggle)) {
        toggle->is_on = choice.high_contrast;  // shown as it is, without calling the toggle back
    }
}

void AppearanceSettings::next_scale() {
    AppearanceChoice choice = stored_appearance(engine());
    choice.scale_percent = next_scale_percent(choice.scale_percent);
    keep_appearance(engine(), choice);
    show_choice();
}

void AppearanceSettings::high_contrast_changed() {
    AppearanceChoice choice = stored_appearance(engine());
    // Without the toggle the choice is stored back unchanged. The controls need no refresh here,
    // since the toggle already shows its new state.
    if (const platform::Toggle* toggle = find_toggle(engine(), kContrastToggle)) {
        choice.high_contrast = toggle->is_on;
    }
    keep_appearance(engine(), choice);
}

}  // namespace game
