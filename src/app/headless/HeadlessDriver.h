#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

    // Names that print, expect and until read from the device when the scene has no object of
    // that name: the clipboard's text, the last address the game opened in the browser, how
    // many addresses it opened, the attribution events sent ("NAME user=ID", one a line), the
    // consent service's stored TCF string and answer ("accept_all" | "reject_all" | ""), and
    // whether its dialog is "open" or "closed", and the consent string SceneAudio was given.
    static constexpr std::string_view kClipboard = "clipboard";
    static constexpr std::string_view kOpenedUrl = "opened_url";
    static constexpr std::string_view kOpenedUrlCount = "opened_url_count";
    static constexpr std::string_view kAttributionEvents = "attribution_events";
    static constexpr std::string_view kConsentString = "consent_string";
    static constexpr std::string_view kConsentChoice = "consent_choice";
    static constexpr std::string_view kConsentDialog = "consent_dialog";
    static constexpr std::string_view kSceneAudioConsent = "sceneaudio_consent";

  private:
    bool execute(const ScriptLine& line);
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
    bool run_until(const ScriptLine& line);
    bool run_until_scene(const ScriptLine& line);
    bool print_row(const ScriptLine& line);

    platform::Engine& engine_;
    FramePacer& pacer_;
    std::ostream& out_;
    std::ostream& err_;
    Screenshooter screenshooter_;
};

// The text an object shows: its Text, else its InputField's text, else the first Text below it.
[[nodiscard]] std::optional<std::string> object_text(const platform::GameObject& object);

// The live scene graph as indented text: names, shown or hidden, texts, input fields, toggles, and
// each button's bound operation and whether it is interactable.
void dump_scene(platform::Engine& engine, std::ostream& out);

}  // namespace app::headless
