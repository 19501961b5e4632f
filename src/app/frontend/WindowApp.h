#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/frontend/DrawnBoxes.h"
#include "app/frontend/SceneRenderer.h"
#include "app/headless/HeadlessDriver.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RecyclingList.h"

namespace app::frontend {

// The desktop front end: a portrait window showing the live scene graph, letterboxed from the
// 1080 × 1920 reference, with mouse, touch and keys turned into the engine's pointer and key
// events. The frame cap and vertical sync follow the Application settings the screens make.
class WindowApp {
  public:
    struct Options {
        int width = 540;
        int height = 960;
        FontFiles fonts = debian_fonts();
        std::string title = "Delvora";
    };

    // Opens the window; check ok() before use.
    WindowApp(platform::Engine& engine, Options options);
    ~WindowApp();
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    [[nodiscard]] bool ok() const { return renderer_ != nullptr; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_.get(); }

    // Plays until the window is closed or the game quits.
    int run();
    // Handles window events, draws and presents one frame, then waits for the next frame's time.
    // Returns false once the window was closed.
    bool present_frame();
    // The same frame without the wait: what a frame costs the front end, present included.
    bool draw_and_present();
    // Saves what the window shows as a PNG; the failure, or an empty text.
    std::string screenshot(const std::string& file);
    // Makes the window WIDTH × HEIGHT pixels and draws frames until its renderer has that size;
    // the failure, or an empty text.
    std::string resize(int width, int height);
    // A check of what the current frame draws (DrawnBoxes: "apart" or "tidy") on an object;
    // the faults found, one a line, or an empty text.
    std::string check_drawn(std::string_view check, const platform::GameObject& object);
    // The contrast of every text and control drawn below the object, measured in the pixels of
    // the frame drawn now (ContrastMeter): the table, and the measures under WCAG AA's 4.5:1.
    std::pair<std::string, std::string> measure_contrast(const platform::GameObject& object);

  private:
    void handle(const SDL_Event& event);
    // Ctrl+V or Shift+Insert: the clipboard's text into the focused field, within its limits.
    void paste();
    // Keyboard play on a screen that asks for it; whether the key was used.
    bool play_by_keyboard(const SDL_KeyboardEvent& key);
    // Draws the scene and, on a screen played by keyboard, the focus ring.
    void draw_scene();
    // Hovers what is under the point (renderer pixels; x < 0 = no pointer), sending enter and exit
    // events, and refreshes the looks of the hovered and pressed objects.
    void pointer_moved(platform::Vec2 window_point);
    [[nodiscard]] platform::Vec2 to_pixels(int window_x, int window_y) const;
    // The recycling list under a window point, if any (the pointer's target or one of its
    // parents), or null.
    [[nodiscard]] platform::RecyclableScrollRect* list_at(platform::Vec2 window_point);
    // A press that moves far enough becomes a drag of the list under it.
    void drag_moved(platform::Vec2 window_point);
    void apply_display_settings();
    void pace();

    platform::Engine& engine_;
    Options options_;
    std::string error_;
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<DrawnBoxes> boxes_;
    Letterbox box_;
    PointerLook look_;
    platform::GameObject::Id hovered_id_ = 0;
    platform::GameObject::Id pressed_id_ = 0;
    platform::Vec2 mouse_{-1, -1};
    // A press on a recycling list: where it went down, the list, and whether it became a drag.
    struct ListPress {
        platform::GameObject::Id list = 0;
        platform::Vec2 start;
        platform::Vec2 last;
        bool dragging = false;
    };
    std::optional<ListPress> list_press_;
    int vsync_ = -1;
    bool text_input_ = false;
    bool closed_ = false;
    double next_frame_ = -1;
};

// Drives a script in the window: every frame is drawn, and `screenshot` lines work.
class WindowPacer final : public headless::FramePacer {
  public:
    explicit WindowPacer(WindowApp& app) : app_(app) {}
    void wait_for_next_frame(double) override { app_.present_frame(); }

  private:
    WindowApp& app_;
};

}  // namespace app::frontend
