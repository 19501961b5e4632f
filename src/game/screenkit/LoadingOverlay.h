#pragma once

// The loading overlay both screens put up while they wait: the panel "Canvas_loading" and the
// walking figure in front of it. The screen owns one and asks it to show and hide; the figure is a
// scene object of the screen's own scene, borrowed for the scene's life.

#include <string_view>

namespace platform {
class Engine;
class GameObject;
}  // namespace platform

namespace game {

class LoadingOverlay {
  public:
    // The animation controller the figure walks with.
    static constexpr std::string_view kFigureController =
        "Art By Pellow/Characters/Controllers/HumanPioneer";

    // Finds the figure by name and gives it the walking controller (adding an animator if it
    // has none). A missing figure is logged; the panel still shows and hides without it.
    void attach(platform::Engine& engine, std::string_view figure_name);

    // Shows "Canvas_loading", activates the figure and sets its animation flag "walking".
    void show() const;
    // Hides "Canvas_loading" and deactivates the figure.
    void hide() const;

    [[nodiscard]] platform::GameObject* figure() const { return figure_; }

  private:
    platform::Engine* engine_ = nullptr;
    platform::GameObject* figure_ = nullptr;
};

// The process-wide display settings every screen sets when it is created: the screen never dims,
// the game runs in the background, vertical sync off, the given frame rate, and the "en-GB"
// formatting culture.
void apply_screen_settings(platform::Engine& engine, int target_frame_rate);

}  // namespace game
