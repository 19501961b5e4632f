/*
 * Shows and hides the waiting panel together with an optional figure, and sets the application's
 * display options. attach comes first: until it has stored the engine, show and hide do nothing.
 */
#include "game/screenkit/LoadingOverlay.h"

#include "game/screenkit/SceneObjects.h"
#include "platform/engine/Application.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

namespace {
constexpr std::string_view kPanel = "Canvas_loading";
}

void LoadingOverlay::attach(platform::Engine& engine, std::string_view figure_name) {
    // Stored before the figure is looked up, so the panel works even when no figure is found. An
    // empty name skips the lookup and therefore logs nothing.
    engine_ = &engine;
    figure_ = figure_name.empty() ? nullptr : find_object(engine, figure_name);
    if (figure_ == nullptr) {
        return;
    }
    auto* animator = figure_->get_component<platform::Animator>();
    if (animator == nullptr) {
        animator = &figure_->add_component<platform::Animator>();
    }
    animator->controller = std::string(kFigureController);
}

void LoadingOverlay::show() const {
    if (engine_ == nullptr) {
        return;
    }
    (void)set_panel_shown(*engine_, kPanel, true);
    if (figure_ != nullptr) {
        figure_->set_active(true);
        if (auto* animator = figure_->get_component<platform::Animator>()) {
            animator->set_bool("walking", true);
        }
    }
}

void LoadingOverlay::hide() const {
    // Only the object is deactivated; the "walking" flag stays set, and show sets it again anyway.
    if (engine_ == nullptr) {
        return;
    }
    (void)set_panel_shown(*engine_, kPanel, false);
    if (figure_ != nullptr) {
        figure_->set_active(false);
    }
}

// Overwrites fields shared by the whole application, so the frame rate of the latest caller
// stands.
void apply_screen_settings(platform::Engine& engine, int target_frame_rate) {
    auto& app = engine.application();
    app.never_sleep = true;
    app.run_in_background = true;
    app.vsync_count = 0;
    app.target_frame_rate = target_frame_rate;
    app.culture = "en-GB";
}

}  // namespace game
