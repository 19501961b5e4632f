#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Sprite.h"

namespace platform {

// Process-wide display and device settings, and the operations that leave the game.
class Application {
  public:
    bool never_sleep = false;
    bool run_in_background = false;
    int vsync_count = 1;
    int target_frame_rate = -1;  // -1 = the platform default
    std::string culture;         // the formatting culture the screens set ("en-GB")
    std::string version;         // the application's version text
    // When false, open_url only records the address (tests, headless runs).
    bool launch_browser = true;
    // The program that opens an address, found on the PATH and given the address as its one
    // argument.
    std::string browser_program = "xdg-open";
    // How the front end draws the interface: its size (1 = as the layouts say, up to 2) and
    // the high-contrast look. The game sets it from the settings and the player's choice.
    struct Appearance {
        float scale = 1.0f;
        bool high_contrast = false;
        bool operator==(const Appearance&) const = default;
    };
    Appearance appearance;

    Application() = default;
    // Reaps the launchers that have ended; one still running is left to the system.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens an http or https address in the browser, started with an argument vector, never a
    // shell. Any other scheme is refused. Returns whether the address was accepted.
    bool open_url(std::string_view url);
    [[nodiscard]] const std::vector<std::string>& opened_urls() const { return opened_; }
    // Collects the exit of every launcher that has ended, without waiting for the others, so
    // that none is left behind as a zombie. The engine calls it once a frame.
    void reap_launchers();
    // Launchers started and not yet seen to end.
    [[nodiscard]] std::size_t running_launchers() const { return launchers_.size(); }

    void quit() { quit_requested_ = true; }
    [[nodiscard]] bool quit_requested() const { return quit_requested_; }

    // The pointer image: a picture with its hot spot, or none for the system pointer.
    struct Cursor {
        SpritePtr sprite;
        Vec2 hotspot;
    };
    void set_cursor(SpritePtr sprite, Vec2 hotspot) {
        cursor_ = Cursor{std::move(sprite), hotspot};
    }
    void reset_cursor() { cursor_.reset(); }
    [[nodiscard]] const std::optional<Cursor>& cursor() const { return cursor_; }

  private:
    std::vector<std::string> opened_;
    std::vector<int> launchers_;  // process ids
    bool quit_requested_ = false;
    std::optional<Cursor> cursor_;
};

// Whether an address may be opened: http:// or https:// with a host, no control characters.
[[nodiscard]] bool is_openable_url(std::string_view url);

}  // namespace platform
