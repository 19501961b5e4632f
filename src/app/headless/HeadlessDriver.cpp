/*
 * Steps the engine one frame at a time and runs one script line between frames, turning the
 * outcome into an exit code. run() calls each line's command through its member pointer. Those
 * commands build on the helpers here: shown_text() looks a name up in the scene and then among the
 * device names, and fail() writes the reason and ends the run. frame() pairs each engine step with
 * a wait on the pacer. The free functions turn scene objects into text for messages, comparisons
 * and dumps.
 */
#include "app/headless/HeadlessDriver.h"

#include <chrono>
#include <thread>

#include "app/headless/ControlRole.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/device/Clipboard.h"
#include "platform/engine/RecyclingList.h"
#include "platform/engine/TextMarkup.h"

namespace app::headless {

using platform::Engine;
using platform::GameObject;

// next_ is the time the coming frame is due, on the clock's own scale. Adding the frame length to
// it, rather than to now, keeps the average rate steady when single frames vary. With next_ at
// 10.000, now at 10.010 and 1/60 s frames, it becomes 10.0167 and the thread sleeps about 6.7 ms.
// A frame that is late by less than a second skips the sleep until the schedule is met again.
void RealtimePacer::wait_for_next_frame(double frame_seconds) {
    const double now = clock_.monotonic_seconds();
    if (next_ < 0 || now - next_ > 1.0) {
        next_ = now;  // first frame, or far behind: do not try to catch up
    }
    next_ += frame_seconds;
    if (next_ > now) {
        std::this_thread::sleep_for(std::chrono::duration<double>(next_ - now));
    }
}

// The order decides which text wins: an input field with a Text among its children reports what
// was typed, not the child's text. nullopt means there is no text component at all, which differs
// from an empty text.
std::optional<std::string> object_text(const GameObject& object) {
    if (const auto* text = object.get_component<platform::Text>()) {
        return text->text;
    }
    if (const auto* field = object.get_component<platform::InputField>()) {
        return field->text;
    }
    if (const auto* text = object.get_component_in_children<platform::Text>()) {
        return text->text;
    }
    return std::nullopt;
}

// These are the escapes tokenize() undoes inside quotes, so a quoted text copied from a message
// into a script reads back unchanged.
std::string quote_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Any match other than Equals is treated as Contains, and an empty `expected` is contained in
// every text.
bool text_matches(const std::string& actual, Match match, const std::string& expected) {
    return match == Match::Equals ? actual == expected : actual.find(expected) != std::string::npos;
}

namespace {

void dump_object(Engine& engine, const GameObject& object, int depth, std::ostream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << object.name() << " ["
        << (engine.is_shown(object) ? "shown" : "hidden") << "]";
    // Each component adds its own part to the same line, in component order. The Behaviour test
    // comes last so that the kinds with a fuller description are caught first.
    for (const auto& c : object.components()) {
        if (const auto* text = dynamic_cast<const platform::Text*>(c.get())) {
            out << " text=" << quote_text(text->text);
        } else if (const auto* field = dynamic_cast<const platform::InputField*>(c.get())) {
            const bool secret = field->content == platform::InputContent::Password;
            // A password shows one star per byte, so a character that takes two bytes in UTF-8
            // shows as two stars.
            out << " input="
                << (secret ? std::string(field->text.size(), '*') : quote_text(field->text))
                << (field->is_focused() ? " focused" : "");
        } else if (const auto* button = dynamic_cast<const platform::Button*>(c.get())) {
            out << " button=" << button->on_click.to_string()
                << (button->interactable ? " interactable" : " not-interactable");
        } else if (const auto* toggle = dynamic_cast<const platform::Toggle*>(c.get())) {
            out << " toggle=" << (toggle->is_on ? "on" : "off");
        } else if (const auto* canvas = dynamic_cast<const platform::Canvas*>(c.get())) {
            out << (canvas->enabled ? " canvas" : " canvas-disabled");
        } else if (dynamic_cast<const platform::Behaviour*>(c.get()) != nullptr) {
            out << " <" << c->kind() << ">";
        }
    }
    if (const auto control = control_role(object)) {
        out << " role=" << control->role;
        if (!control->label.empty()) {
            out << " label=" << quote_text(control->label);
        }
    }
    out << "\n";
    for (const auto& child : object.children()) {
        dump_object(engine, *child, depth + 1, out);
    }
}

}  // namespace

// Roots start at depth 1, which puts them two spaces in under the scene line, their children four.
void dump_scene(Engine& engine, std::ostream& out) {
    out << "scene " << engine.scene_name() << "\n";
    for (const GameObject* root : engine.roots()) {
        dump_object(engine, *root, 1, out);
    }
}

// An absent service gives an empty text instead of nullopt, so shown_text() still counts the name
// as found. nullopt is left for names that are not device names.
std::optional<std::string> HeadlessDriver::device_text(std::string_view name) const {
    if (name == kClipboard) {
        const bool has = engine_.services().clipboard != nullptr;
        return has ? engine_.services().clipboard->text() : std::string{};
    }
    if (name == kOpenedUrl) {
        const auto& opened = engine_.application().opened_urls();
        return opened.empty() ? std::string{} : opened.back();
    }
    if (name == kOpenedUrlCount) {
        return std::to_string(engine_.application().opened_urls().size());
    }
    const platform::Services& services = engine_.services();
    if (name == kAttributionEvents) {
        return services.attribution != nullptr ? services.attribution->events_text()
                                               : std::string{};
    }
    const platform::consent::ConsentSdk* consent = services.consent;
    if (name == kConsentString) {
        return consent != nullptr ? consent->tc_string() : std::string{};
    }
    if (name == kConsentChoice) {
        return consent != nullptr ? consent->choice() : std::string{};
    }
    if (name == kSceneAudioConsent) {
        auto* networks = services.adverts;
        auto* scene_audio = networks != nullptr ? networks->scene_audio() : nullptr;
        return scene_audio != nullptr ? scene_audio->consent_string() : std::string{};
    }
    if (name == kConsentDialog) {
        // Without a consent service this reads "closed", not an empty text.
        return consent != nullptr && consent->dialog_open() ? "open" : "closed";
    }
    if (name == kVideoSlot) {
        auto* networks = services.adverts;
        const platform::ads::VideoAds* video =
            networks != nullptr ? networks->video_ads() : nullptr;
        if (video == nullptr) {
            return std::string{};
        }
        using State = platform::ads::AdvertSlot::State;
        switch (video->slot().state()) {
            case State::Empty:
                return "empty";
            case State::Loading:
                return "loading";
            case State::Ready:
                return "ready";
            case State::Playing:
                return "playing";
        }
    }
    return std::nullopt;
}

// A scene object hides a device name spelled the same. found can be true while the result is
// nullopt: the object exists but has no text.
std::optional<std::string> HeadlessDriver::shown_text(const std::string& name, bool& found) const {
    if (GameObject* object = engine_.find(name)) {
        found = true;
        return object_text(*object);
    }
    auto text = device_text(name);
    found = text.has_value();
    return text;
}

double HeadlessDriver::seconds_now() const {
    return engine_.clock().monotonic_seconds();
}

void HeadlessDriver::frame() {
    // The rate is read before the step, so a change the game makes during a frame affects the
    // pacing from the next one. Zero or a negative rate falls back to 60, which also avoids
    // dividing by zero.
    const int rate = engine_.application().target_frame_rate;
    engine_.step();
    pacer_.wait_for_next_frame(1.0 / (rate > 0 ? rate : 60));
}

// Always returns false, so a command can report and stop in one return statement.
bool HeadlessDriver::fail(const ScriptLine& line, const std::string& what) {
    err_ << "line " << line.number << ": " << what << "\n";
    return false;
}

// The failure is already reported when this returns null, so the caller only has to return false.
GameObject* HeadlessDriver::object_or_fail(const ScriptLine& line) {
    GameObject* object = engine_.find(line.object);
    if (object == nullptr) {
        fail(line,
             "no object named " + quote_text(line.object) + " in scene " + engine_.scene_name());
    }
    return object;
}

// Returns 2 for a script that did not parse, 1 at the first failed line, and 0 when the lines are
// done or the game quits. The command pointer needs no null check, because parse_script() keeps
// only lines whose command was found.
int HeadlessDriver::run(const ParsedScript& script) {
    if (script.error) {
        err_ << *script.error << "\n";
        return 2;
    }
    frame();  // the first frame: awake and start have run before any line
    for (const auto& line : script.lines) {
        if (!(this->*line.command->run)(line)) {
            return 1;
        }
        // Checked before the next frame, so a line that makes the game quit ends the run
        // successfully and the remaining lines are skipped.
        if (engine_.application().quit_requested()) {
            out_ << "the game quit at line " << line.number << "\n";
            return 0;
        }
        frame();
    }
    return 0;
}

}  // namespace app::headless
