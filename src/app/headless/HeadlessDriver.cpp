#include "app/headless/HeadlessDriver.h"

#include <chrono>
#include <thread>

#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/device/Clipboard.h"
#include "platform/engine/RecyclingList.h"

namespace app::headless {

using platform::Engine;
using platform::GameObject;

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

namespace {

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

void dump_object(Engine& engine, const GameObject& object, int depth, std::ostream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << object.name() << " ["
        << (engine.is_shown(object) ? "shown" : "hidden") << "]";
    for (const auto& c : object.components()) {
        if (const auto* text = dynamic_cast<const platform::Text*>(c.get())) {
            out << " text=" << quote_text(text->text);
        } else if (const auto* field = dynamic_cast<const platform::InputField*>(c.get())) {
            const bool secret = field->content == platform::InputContent::Password;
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
    out << "\n";
    for (const auto& child : object.children()) {
        dump_object(engine, *child, depth + 1, out);
    }
}

const char* press_refusal(Engine::PressResult r) {
    switch (r) {
        case Engine::PressResult::NotAButton:
            return "it is not a button";
        case Engine::PressResult::NotInteractable:
            return "the button is not interactable";
        case Engine::PressResult::Hidden:
            return "the button's panel is hidden";
        case Engine::PressResult::NoTarget:
            return "the button's operation has no behaviour to run it";
        case Engine::PressResult::Pressed:
            break;
    }
    return "";
}

bool text_matches(const std::string& actual, Match match, const std::string& expected) {
    return match == Match::Equals ? actual == expected : actual.find(expected) != std::string::npos;
}

}  // namespace

void dump_scene(Engine& engine, std::ostream& out) {
    out << "scene " << engine.scene_name() << "\n";
    for (const GameObject* root : engine.roots()) {
        dump_object(engine, *root, 1, out);
    }
}

std::optional<std::string> HeadlessDriver::device_text(std::string_view name) const {
    if (name == kClipboard) {
        const bool has = engine_.has_services() && engine_.services().clipboard != nullptr;
        return has ? engine_.services().clipboard->text() : std::string{};
    }
    if (name == kOpenedUrl) {
        const auto& opened = engine_.application().opened_urls();
        return opened.empty() ? std::string{} : opened.back();
    }
    if (name == kOpenedUrlCount) {
        return std::to_string(engine_.application().opened_urls().size());
    }
    const platform::Services* services = engine_.has_services() ? &engine_.services() : nullptr;
    if (name == kAttributionEvents) {
        const bool has = services != nullptr && services->attribution != nullptr;
        return has ? services->attribution->events_text() : std::string{};
    }
    const platform::consent::ConsentSdk* consent =
        services != nullptr ? services->consent : nullptr;
    if (name == kConsentString) {
        return consent != nullptr ? consent->tc_string() : std::string{};
    }
    if (name == kConsentChoice) {
        return consent != nullptr ? consent->choice() : std::string{};
    }
    if (name == kSceneAudioConsent) {
        auto* networks = services != nullptr ? services->adverts : nullptr;
        auto* scene_audio = networks != nullptr ? networks->scene_audio() : nullptr;
        return scene_audio != nullptr ? scene_audio->consent_string() : std::string{};
    }
    if (name == kConsentDialog) {
        return consent != nullptr && consent->dialog_open() ? "open" : "closed";
    }
    return std::nullopt;
}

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
    const int rate = engine_.application().target_frame_rate;
    engine_.step();
    pacer_.wait_for_next_frame(1.0 / (rate > 0 ? rate : 60));
}

bool HeadlessDriver::fail(const ScriptLine& line, const std::string& what) {
    err_ << "line " << line.number << ": " << what << "\n";
    return false;
}

template <class T>
T* HeadlessDriver::component_or_fail(const ScriptLine& line, const char* what) {
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return nullptr;
    }
    T* component = object->get_component<T>();
    if (component == nullptr) {
        fail(line, quote_text(line.object) + " is not " + what);
    }
    return component;
}

GameObject* HeadlessDriver::object_or_fail(const ScriptLine& line) {
    GameObject* object = engine_.find(line.object);
    if (object == nullptr) {
        fail(line,
             "no object named " + quote_text(line.object) + " in scene " + engine_.scene_name());
    }
    return object;
}

int HeadlessDriver::run(const ParsedScript& script) {
    if (script.error) {
        err_ << *script.error << "\n";
        return 2;
    }
    frame();  // the first frame: awake and start have run before any line
    for (const auto& line : script.lines) {
        if (!execute(line)) {
            return 1;
        }
        if (engine_.application().quit_requested()) {
            out_ << "the game quit at line " << line.number << "\n";
            return 0;
        }
        frame();
    }
    return 0;
}

bool HeadlessDriver::run_until(const ScriptLine& line) {
    const double deadline = seconds_now() + line.seconds;
    std::string last = "(no such object)";
    while (true) {
        GameObject* object = engine_.find(line.object);
        if (object != nullptr && line.match == Match::Interactable) {
            const auto* button = object->get_component<platform::Button>();
            last = button == nullptr            ? "not a button"
                   : !button->interactable      ? "not interactable"
                   : !engine_.is_shown(*object) ? "hidden"
                                                : "interactable";
            if (last == "interactable") {
                return true;
            }
        } else if (object != nullptr && line.match == Match::Shown) {
            last = engine_.is_shown(*object) ? "shown" : "hidden";
            if (engine_.is_shown(*object)) {
                return true;
            }
        } else if (line.match == Match::Equals || line.match == Match::Contains) {
            bool found = false;
            auto text = shown_text(line.object, found);
            last = !found ? "(no such object)" : text ? quote_text(*text) : "(no text)";
            if (text && text_matches(*text, line.match, line.text)) {
                return true;
            }
        }
        if (seconds_now() >= deadline || engine_.application().quit_requested()) {
            const std::string wanted = line.match == Match::Interactable ? " to be interactable"
                                       : line.match == Match::Shown      ? " to be shown"
                                       : line.match == Match::Equals
                                           ? " to equal " + quote_text(line.text)
                                           : " to contain " + quote_text(line.text);
            return fail(line, "expected " + quote_text(line.object) + wanted + " within " +
                                  std::to_string(line.seconds) + " s, but it was " + last);
        }
        frame();
    }
}

bool HeadlessDriver::run_until_scene(const ScriptLine& line) {
    const double deadline = seconds_now() + line.seconds;
    while (engine_.scene_name() != line.object) {
        if (seconds_now() >= deadline || engine_.application().quit_requested()) {
            return fail(line, "expected scene " + quote_text(line.object) + " within " +
                                  std::to_string(line.seconds) + " s, but the scene is " +
                                  quote_text(engine_.scene_name()));
        }
        frame();
    }
    return true;
}

bool HeadlessDriver::print_row(const ScriptLine& line) {
    auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
    if (list == nullptr) {
        return false;
    }
    const auto index = static_cast<std::size_t>(line.amount);
    GameObject* view = list->row_view(index);
    if (view == nullptr) {
        return fail(line, "row " + std::to_string(index) + " of " + quote_text(line.object) +
                              " is not on screen (rows " +
                              std::to_string(list->first_visible_row()) + " on of " +
                              std::to_string(list->item_count()) + ")");
    }
    std::string texts;
    for (const auto* text : view->get_components_in_children<platform::Text>()) {
        texts += (texts.empty() ? "" : " | ") + text->text;
    }
    if (!line.expects) {
        out_ << line.object << " row " << index << ": " << texts << "\n";
        return true;
    }
    if (!text_matches(texts, line.match, line.text)) {
        return fail(line, "expected row " + std::to_string(index) + " of " +
                              quote_text(line.object) +
                              (line.match == Match::Equals ? " to equal " : " to contain ") +
                              quote_text(line.text) + ", but it was " + quote_text(texts));
    }
    return true;
}

bool HeadlessDriver::execute(const ScriptLine& line) {
    switch (line.command) {
        case Command::Wait: {
            const double until = seconds_now() + line.seconds;
            while (seconds_now() < until && !engine_.application().quit_requested()) {
                frame();
            }
            return true;
        }
        case Command::Until:
            return run_until(line);
        case Command::Scene:
            return run_until_scene(line);
        case Command::Press: {
            GameObject* object = object_or_fail(line);
            if (object == nullptr) {
                return false;
            }
            const auto result = engine_.press(*object);
            if (result != Engine::PressResult::Pressed) {
                return fail(
                    line, "cannot press " + quote_text(line.object) + ": " + press_refusal(result));
            }
            return true;
        }
        case Command::Refused: {
            GameObject* object = object_or_fail(line);
            if (object == nullptr) {
                return false;
            }
            if (engine_.press(*object) == Engine::PressResult::Pressed) {
                return fail(line, "expected pressing " + quote_text(line.object) +
                                      " to be refused, but it was pressed");
            }
            return true;
        }
        case Command::Type: {
            auto* field = component_or_fail<platform::InputField>(line, "an input field");
            if (field == nullptr) {
                return false;
            }
            field->text = line.text;
            return true;
        }
        case Command::Toggle: {
            auto* toggle = component_or_fail<platform::Toggle>(line, "a toggle");
            if (toggle == nullptr) {
                return false;
            }
            engine_.set_toggle(*toggle, line.text == "on");
            return true;
        }
        case Command::Key:
            engine_.input().press(line.text == "tab" ? platform::Key::Tab : platform::Key::Return);
            return true;
        case Command::Tap: {
            GameObject* object = object_or_fail(line);
            if (object != nullptr) {
                engine_.pointer(*object, platform::PointerEvent::Click);
            }
            return object != nullptr;
        }
        case Command::Focus: {
            auto* field = component_or_fail<platform::InputField>(line, "an input field");
            if (field == nullptr) {
                return false;
            }
            engine_.focus(field);
            return true;
        }
        case Command::Print: {
            bool found = false;
            auto text = shown_text(line.object, found);
            if (!found) {
                return object_or_fail(line) != nullptr;
            }
            out_ << line.object << ": " << (text ? *text : std::string("(no text)")) << "\n";
            return true;
        }
        case Command::Expect: {
            bool found = false;
            auto text = shown_text(line.object, found);
            if (!found) {
                return object_or_fail(line) != nullptr;
            }
            if (!text || !text_matches(*text, line.match, line.text)) {
                return fail(line,
                            "expected " + quote_text(line.object) +
                                (line.match == Match::Equals ? " to equal " : " to contain ") +
                                quote_text(line.text) + ", but it was " +
                                (text ? quote_text(*text) : std::string("(no text)")));
            }
            return true;
        }
        case Command::Shown:
        case Command::Hidden: {
            GameObject* object = object_or_fail(line);
            if (object == nullptr) {
                return false;
            }
            const bool want = line.command == Command::Shown;
            if (engine_.is_shown(*object) != want) {
                return fail(line, "expected " + quote_text(line.object) + " to be " +
                                      (want ? "shown" : "hidden") + ", but it is " +
                                      (want ? "hidden" : "shown"));
            }
            return true;
        }
        case Command::Advert: {
            auto* adverts = engine_.has_services() ? engine_.services().adverts : nullptr;
            if (adverts == nullptr) {
                return fail(line, "no advert networks in this run");
            }
            std::string why;
            if (!adverts->script(line.object, line.text, why)) {
                return fail(line, "advert " + line.object + " " + line.text + ": " + why);
            }
            return true;
        }
        case Command::Call: {
            const auto dot = line.object.find('.');
            platform::OperationBinding binding{
                line.object.substr(0, dot), line.object.substr(dot + 1), {}};
            platform::Behaviour* target = engine_.find_behaviour(binding.behaviour);
            if (target == nullptr) {
                return fail(line,
                            "no behaviour " + quote_text(binding.behaviour) + " in the scene");
            }
            if (!target->has_operation(binding.operation)) {
                return fail(
                    line, binding.behaviour + " has no operation " + quote_text(binding.operation));
            }
            engine_.invoke(binding);
            return true;
        }
        case Command::Scroll: {
            auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
            if (list == nullptr) {
                return false;
            }
            list->stop();
            if (line.text == "to") {
                list->scroll_to_row(static_cast<std::size_t>(line.amount));
            } else {
                list->scroll_by(static_cast<float>(line.amount) * list->row_pitch());
            }
            list->layout_rows();
            return true;
        }
        case Command::Fling: {
            auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
            if (list != nullptr) {
                list->fling(static_cast<float>(line.amount) * list->row_pitch());
            }
            return list != nullptr;
        }
        case Command::Row:
            return print_row(line);
        case Command::Dump:
            dump_scene(engine_, out_);
            return true;
        case Command::Consent: {
            auto* consent = engine_.has_services() ? engine_.services().consent : nullptr;
            if (consent == nullptr) {
                return fail(line, "there is no consent service");
            }
            const auto choice = line.text == "accept" ? platform::consent::Choice::AcceptAll
                                                      : platform::consent::Choice::RejectAll;
            if (!consent->answer(choice)) {
                return fail(line, "no consent dialog is open");
            }
            return true;
        }
        case Command::Screenshot: {
            if (!screenshooter_) {
                return fail(line, "screenshots need the window");
            }
            const auto failure = screenshooter_(line.object);
            if (!failure.empty()) {
                return fail(line, "screenshot " + quote_text(line.object) + ": " + failure);
            }
            out_ << "screenshot " << line.object << "\n";
            return true;
        }
    }
    return fail(line, "unknown command");
}

}  // namespace app::headless
