#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/Script.h"
#include "platform/engine/Engine.h"
#include "platform/time/Clock.h"

namespace app::headless {

// Paces frames: the real one sleeps to the frame rate; the manual one moves a test clock instead.
class FramePacer {
  public:
    virtual ~FramePacer() = default;
    virtual void wait_for_next_frame(double frame_seconds) = 0;
};

class RealtimePacer final : public FramePacer {
  public:
    explicit RealtimePacer(const platform::Clock& clock) : clock_(clock) {}
    void wait_for_next_frame(double frame_seconds) override;

  private:
    const platform::Clock& clock_;
    double next_ = -1.0;
};

class ManualPacer final : public FramePacer {
  public:
    explicit ManualPacer(platform::ManualClock& clock) : clock_(clock) {}
    void wait_for_next_frame(double frame_seconds) override { clock_.advance(frame_seconds); }

  private:
    platform::ManualClock& clock_;
};

// Runs the real game with no window: frame by frame at the target frame rate, one script line
// between frames. A failed expectation or a refused action prints the line number, what was
// expected and what was there, and makes run() return 1.
class HeadlessDriver {
  public:
    HeadlessDriver(platform::Engine& engine, FramePacer& pacer, std::ostream& out,
                   std::ostream& err)
        : engine_(engine), pacer_(pacer), out_(out), err_(err) {}

    int run(const ParsedScript& script);

    // Saves the picture on screen to a file; returns the failure, or an empty text. Set by the
    // window; without one, `screenshot` lines fail.
    using Screenshooter = std::function<std::string(const std::string& file)>;
    void set_screenshooter(Screenshooter shooter) { screenshooter_ = std::move(shooter); }

    // What else the window offers a script: a new size in pixels, and the checks of what it draws
    // ("apart", "tidy") on an object. Each returns the failure, or an empty text. Without a
    // window, `window`, `apart` and `tidy` lines fail.
    struct WindowTools {
        std::function<std::string(int width, int height)> resize;
        std::function<std::string(std::string_view check, const platform::GameObject& object)>
            check;
        // The contrast table of what is drawn below the object, and its measures that fall
        // short of the least contrast.
        std::function<std::pair<std::string, std::string>(const platform::GameObject& object)>
            contrast;
    };
    void set_window_tools(WindowTools tools) { window_tools_ = std::move(tools); }

    // Names that print, expect and until read from the device when the scene has no object of
    // that name: the clipboard's text, the last address the game opened in the browser, how
    // many addresses it opened, the attribution events sent ("NAME user=ID", one a line), the
    // consent service's stored TCF string and answer ("accept_all" | "reject_all" | ""), and
    // whether its dialog is "open" or "closed", the consent string SceneAudio was given, and
    // the rewarded video's slot ("empty", "loading" once the game asked for a video, "ready",
    // "playing").
    static constexpr std::string_view kClipboard = "clipboard";
    static constexpr std::string_view kOpenedUrl = "opened_url";
    static constexpr std::string_view kOpenedUrlCount = "opened_url_count";
    static constexpr std::string_view kAttributionEvents = "attribution_events";
    static constexpr std::string_view kConsentString = "consent_string";
    static constexpr std::string_view kConsentChoice = "consent_choice";
    static constexpr std::string_view kConsentDialog = "consent_dialog";
    static constexpr std::string_view kSceneAudioConsent = "sceneaudio_consent";
    static constexpr std::string_view kVideoSlot = "video_slot";

  private:
    // The commands' table names the run functions below.
    friend const std::vector<DriverCommand>& driver_commands();

    // What each command does with its line (DriverCommands.cpp): true when it went as the line
    // says, false after reporting the failure.
    bool run_wait(const ScriptLine& line);
    bool run_until(const ScriptLine& line);
    bool run_until_scene(const ScriptLine& line);
    bool run_press(const ScriptLine& line);
    bool run_refused(const ScriptLine& line);
    bool run_type(const ScriptLine& line);
    bool run_toggle(const ScriptLine& line);
    bool run_key(const ScriptLine& line);
    bool run_tap(const ScriptLine& line);
    bool run_focus(const ScriptLine& line);
    bool run_print(const ScriptLine& line);
    bool run_expect(const ScriptLine& line);
    bool run_shown_or_hidden(const ScriptLine& line);
    bool run_absent(const ScriptLine& line);
    bool run_call(const ScriptLine& line);
    bool run_scroll(const ScriptLine& line);
    bool run_fling(const ScriptLine& line);
    bool run_row(const ScriptLine& line);
    bool run_dump(const ScriptLine& line);
    bool run_screenshot(const ScriptLine& line);
    bool run_window(const ScriptLine& line);
    bool run_drawing_check(const ScriptLine& line);
    bool run_contrast(const ScriptLine& line);
    bool run_consent(const ScriptLine& line);
    bool run_advert(const ScriptLine& line);

    [[nodiscard]] std::optional<std::string> device_text(std::string_view name) const;
    // The text of the scene object of that name, else of the device name; found tells whether
    // either exists.
    [[nodiscard]] std::optional<std::string> shown_text(const std::string& name, bool& found) const;
    void frame();
    [[nodiscard]] double seconds_now() const;
    bool fail(const ScriptLine& line, const std::string& what);
    platform::GameObject* object_or_fail(const ScriptLine& line);
    // The object's component of the kind, or null after reporting that it is not `what`.
    template <class T>
    T* component_or_fail(const ScriptLine& line, const char* what);

    platform::Engine& engine_;
    FramePacer& pacer_;
    std::ostream& out_;
    std::ostream& err_;
    Screenshooter screenshooter_;
    WindowTools window_tools_;
};

// The text an object shows: its Text, else its InputField's text, else the first Text below it.
[[nodiscard]] std::optional<std::string> object_text(const platform::GameObject& object);

// The text in double quotes, with \n, \" and \\ escaped, as the driver's messages show texts.
[[nodiscard]] std::string quote_text(const std::string& s);

// Whether `actual` equals (or contains) `expected`.
[[nodiscard]] bool text_matches(const std::string& actual, Match match,
                                const std::string& expected);

// The live scene graph as indented text: names, shown or hidden, texts, input fields, toggles, and
// each button's bound operation and whether it is interactable.
void dump_scene(platform::Engine& engine, std::ostream& out);

}  // namespace app::headless
