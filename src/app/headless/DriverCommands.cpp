// The script commands as one table: each row's name, usage, how it reads its words and what the
// driver does with the line. A new command is one row here, one run function in the driver and
// a line in the grammar of Script.h.

#include <charconv>
#include <optional>

#include "app/headless/HeadlessDriver.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/engine/RecyclingList.h"
#include "platform/engine/TextMarkup.h"

namespace app::headless {

using platform::Engine;
using platform::GameObject;

namespace {

using Words = std::vector<std::string>;

// Used by `until` and `scene` when the line gives no `within`. A script can still write `within
// 0`, which tests the condition once and runs no frame.
constexpr double kDefaultWithin = 10.0;
// Inclusive limit for either side of the window. The usage text of the `window` row spells out the
// same number, so the two must change together.
constexpr std::int64_t kMaxWindowSide = 8192;

// The number must fill the whole word: "2.5" passes, while "2s" is refused because the parse stops
// one character before the end. An empty word fails with an error code, and negative times are
// refused.
std::optional<double> parse_seconds(const std::string& s) {
    double value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc{} || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Negative numbers pass, since `scroll by` and `fling` use the sign as a direction; a command that
// needs zero or more tests for that itself. Trailing characters such as the "x" of "3x" and values
// beyond 64 bits give no result.
std::optional<std::int64_t> parse_whole(const std::string& s) {
    std::int64_t value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc{} || ptr != end || s.empty()) {
        return std::nullopt;
    }
    return value;
}

// Reads "[within S]" from words[at...]; false when something else is there.
bool read_within(const Words& w, std::size_t at, double& seconds) {
    // The default is stored first, so a line that ends here can return at once. Otherwise exactly
    // two more words must follow.
    seconds = kDefaultWithin;
    if (w.size() == at) {
        return true;
    }
    // The size test comes first and guards both w[at] and w[at + 1]. It also turns down a lone
    // "within" without a number, and words left over after the number.
    if (w.size() != at + 2 || w[at] != "within") {
        return false;
    }
    auto s = parse_seconds(w[at + 1]);
    if (!s) {
        return false;
    }
    seconds = *s;
    return true;
}

// Leaves `match` untouched when the word is neither of the two, so the caller has to look at the
// result before using it.
bool read_match(const std::string& word, Match& match) {
    if (word == "equals") {
        match = Match::Equals;
        return true;
    }
    if (word == "contains") {
        match = Match::Contains;
        return true;
    }
    return false;
}

// True when the word equals one of the choices. The left side is a std::string, so string literals
// are compared by their characters and not by their addresses.
template <class... Choices>
bool one_of(const std::string& word, Choices... choices) {
    return ((word == choices) || ...);
}

// --- how each command reads its words --------------------------------------------------------

bool parse_object(const Words& w, ScriptLine& line) {
    // w[0] is the command's own name, so one operand makes two words.
    if (w.size() != 2) {
        return false;
    }
    line.object = w[1];
    return true;
}

// Takes the command name alone; an extra word makes the line invalid and is not silently ignored.
bool parse_nothing(const Words& w, ScriptLine&) {
    return w.size() == 1;
}

bool parse_wait(const Words& w, ScriptLine& line) {
    // The word count is tested before w[1] is read, and a wrong count ends in the same empty
    // result as a bad number. Several parsers below use this pattern.
    auto s = w.size() == 2 ? parse_seconds(w[1]) : std::nullopt;
    if (!s) {
        return false;
    }
    line.seconds = *s;
    return true;
}

bool parse_until(const Words& w, ScriptLine& line) {
    const std::size_t n = w.size();
    // The third word picks the form. In `until Panel shown within 5` it is a state, so the
    // optional time starts at word 3. In `until Title contains Hello within 5` it is a comparison,
    // the text takes word 3 and the time starts at word 4.
    if (n >= 3 && (w[2] == "interactable" || w[2] == "shown" || w[2] == "hidden")) {
        line.object = w[1];
        line.match = w[2] == "shown"    ? Match::Shown
                     : w[2] == "hidden" ? Match::Hidden
                                        : Match::Interactable;
        return read_within(w, 3, line.seconds);
    }
    // The order matters: the length test protects w[2] and w[3], and `read_within` then accepts
    // either nothing or a complete `within` pair after the text.
    if (n < 4 || !read_match(w[2], line.match) || !read_within(w, 4, line.seconds)) {
        return false;
    }
    line.object = w[1];
    line.text = w[3];
    return true;
}

bool parse_expect(const Words& w, ScriptLine& line) {
    if (w.size() != 4 || !read_match(w[2], line.match)) {
        return false;
    }
    line.object = w[1];
    line.text = w[3];
    return true;
}

bool parse_type(const Words& w, ScriptLine& line) {
    if (w.size() != 3) {
        return false;
    }
    line.object = w[1];
    line.text = w[2];
    return true;
}

bool parse_toggle(const Words& w, ScriptLine& line) {
    // `parse_type` comes last because it fills the line: the object and the on/off word are stored
    // only once the word has been accepted. `run_toggle` reads that word back from `line.text`.
    return w.size() == 3 && one_of(w[2], "on", "off") && parse_type(w, line);
}

bool parse_key(const Words& w, ScriptLine& line) {
    if (w.size() != 2 || !one_of(w[1], "tab", "return")) {
        return false;
    }
    line.text = w[1];
    return true;
}

// contrast OBJECT [table]: the table alone does not fail.
bool parse_contrast(const Words& w, ScriptLine& line) {
    // The word is kept in `line.text`, where `run_contrast` looks for it. Any other third word
    // falls through to `parse_object`, which accepts two words and so refuses the line.
    if (w.size() == 3 && w[2] == "table") {
        line.text = w[2];
        line.object = w[1];
        return true;
    }
    return parse_object(w, line);
}

bool parse_consent(const Words& w, ScriptLine& line) {
    if (w.size() != 2 || !one_of(w[1], "accept", "reject")) {
        return false;
    }
    line.text = w[1];
    return true;
}

bool parse_scene(const Words& w, ScriptLine& line) {
    // The scene name travels in `line.object`, although it names no object; `run_until_scene`
    // compares it with the engine's current scene.
    if (w.size() < 2 || !read_within(w, 2, line.seconds)) {
        return false;
    }
    line.object = w[1];
    return true;
}

bool parse_call(const Words& w, ScriptLine& line) {
    // A wrong word count is folded into "no dot found". Both sides of the dot need at least one
    // character, so ".Open" and "Shop." are refused, and `run_call` can split the word without
    // checking again.
    const auto dot = w.size() == 2 ? w[1].find('.') : std::string::npos;
    if (dot == std::string::npos || dot == 0 || dot + 1 == w[1].size()) {
        return false;
    }
    line.object = w[1];
    return true;
}

bool parse_scroll(const Words& w, ScriptLine& line) {
    auto rows = w.size() == 4 ? parse_whole(w[3]) : std::nullopt;
    // `to` names a row and must not be negative, because `run_scroll` converts it to an unsigned
    // index, where -1 would become a huge row number. `by` is a distance and may be negative.
    if (!rows || !one_of(w[2], "to", "by") || (w[2] == "to" && *rows < 0)) {
        return false;
    }
    line.object = w[1];
    line.text = w[2];
    line.amount = *rows;
    return true;
}

bool parse_fling(const Words& w, ScriptLine& line) {
    // The speed is in whole rows per second and may be negative, which reverses the direction.
    auto speed = w.size() == 3 ? parse_whole(w[2]) : std::nullopt;
    if (!speed) {
        return false;
    }
    line.object = w[1];
    line.amount = *speed;
    return true;
}

bool parse_row(const Words& w, ScriptLine& line) {
    const std::size_t n = w.size();
    auto index = n >= 3 ? parse_whole(w[2]) : std::nullopt;
    // Five words mean the line carries an expectation, three mean it only prints the row. Four
    // words, as in `row Scores 3 equals`, are refused below. This flag also guards the reads of
    // w[3] and w[4].
    line.expects = n == 5;
    if (!index || *index < 0 || (n != 3 && n != 5) ||
        (line.expects && !read_match(w[3], line.match))) {
        return false;
    }
    line.object = w[1];
    line.amount = *index;
    line.text = line.expects ? w[4] : std::string{};
    return true;
}

bool parse_window(const Words& w, ScriptLine& line) {
    auto width = w.size() == 3 ? parse_whole(w[1]) : std::nullopt;
    auto height = w.size() == 3 ? parse_whole(w[2]) : std::nullopt;
    // Keeping both sides within 1 to 8192 means the later conversion to int in `run_window` cannot
    // lose anything.
    if (!width || !height || *width < 1 || *height < 1 || *width > kMaxWindowSide ||
        *height > kMaxWindowSide) {
        return false;
    }
    line.amount = *width;
    line.height = *height;
    return true;
}

bool parse_advert(const Words& w, ScriptLine& line) {
    // Audio and video adverts have separate vocabularies that share only "ready" and "fail".
    // `advert video earn` passes, but `advert rectaudio earn` and `advert video skip` do not.
    const bool audio = w.size() == 3 && one_of(w[1], "rectaudio", "iconaudio", "sceneaudio") &&
                       one_of(w[2], "ready", "finish", "skip", "fail", "cancel");
    const bool video =
        w.size() == 3 && w[1] == "video" && one_of(w[2], "ready", "earn", "close", "fail");
    if (!audio && !video) {
        return false;
    }
    line.object = w[1];
    line.text = w[2];
    return true;
}

// Gives the reason that `run_press` puts after "cannot press". The empty text belongs to a press
// that worked, for which that function does not ask. There is no default case, so a compiler that
// warns about unhandled enumerators can point out a newly added result.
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

}  // namespace

// The table is built on the first call and then lives, unchanged, until the program ends, so
// references to its rows stay valid. Some rows share a run function, which tells them apart by the
// command's name: renaming "shown" or "apart" here means looking at `run_shown_or_hidden` or
// `run_drawing_check` as well.
const std::vector<DriverCommand>& driver_commands() {
    using D = HeadlessDriver;
    static const std::vector<DriverCommand> table = {
        {"wait", "wait SECONDS", parse_wait, &D::run_wait},
        {"until",
         "until OBJECT equals|contains TEXT [within SECONDS], or until OBJECT "
         "interactable|shown|hidden "
         "[within SECONDS]",
         parse_until, &D::run_until},
        {"press", "press OBJECT", parse_object, &D::run_press},
        {"refused", "refused OBJECT", parse_object, &D::run_refused},
        {"type", "type OBJECT TEXT", parse_type, &D::run_type},
        {"toggle", "toggle OBJECT on|off", parse_toggle, &D::run_toggle},
        {"key", "key tab|return", parse_key, &D::run_key},
        {"tap", "tap OBJECT", parse_object, &D::run_tap},
        {"focus", "focus OBJECT", parse_object, &D::run_focus},
        {"print", "print OBJECT", parse_object, &D::run_print},
        {"expect", "expect OBJECT equals|contains TEXT", parse_expect, &D::run_expect},
        {"shown", "shown OBJECT", parse_object, &D::run_shown_or_hidden},
        {"hidden", "hidden OBJECT", parse_object, &D::run_shown_or_hidden},
        {"absent", "absent OBJECT", parse_object, &D::run_absent},
        {"scene", "scene NAME [within SECONDS]", parse_scene, &D::run_until_scene},
        {"call", "call BEHAVIOUR.OPERATION", parse_call, &D::run_call},
        {"scroll", "scroll LIST to|by ROWS", parse_scroll, &D::run_scroll},
        {"fling", "fling LIST ROWS_PER_SECOND", parse_fling, &D::run_fling},
        {"row", "row LIST INDEX [equals|contains TEXT]", parse_row, &D::run_row},
        {"dump", "dump", parse_nothing, &D::run_dump},
        {"screenshot", "screenshot OBJECT", parse_object, &D::run_screenshot},
        {"window", "window WIDTH HEIGHT (pixels, 1 to 8192)", parse_window, &D::run_window},
        {"apart", "apart OBJECT", parse_object, &D::run_drawing_check},
        {"tidy", "tidy OBJECT", parse_object, &D::run_drawing_check},
        {"contrast", "contrast OBJECT [table]", parse_contrast, &D::run_contrast},
        {"consent", "consent accept|reject", parse_consent, &D::run_consent},
        {"advert",
         "advert rectaudio|iconaudio|sceneaudio ready|finish|skip|fail|cancel, or advert video "
         "ready|earn|close|fail",
         parse_advert, &D::run_advert},
    };
    return table;
}

// --- what each command does ------------------------------------------------------------------

// The object's component of the kind, or null after reporting that it is not `what`.
template <class T>
T* HeadlessDriver::component_or_fail(const ScriptLine& line, const char* what) {
    // Null covers both a missing object and an object without the component. The failure has been
    // reported by then, so callers just return false and add no message of their own.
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

bool HeadlessDriver::run_wait(const ScriptLine& line) {
    // The end time is fixed once, so long frames do not stretch the wait by their number. `wait 0`
    // runs no frame. A game that quits ends the wait early and the line still succeeds, unlike
    // `until`, which fails.
    const double until = seconds_now() + line.seconds;
    while (seconds_now() < until && !engine_.application().quit_requested()) {
        frame();
    }
    return true;
}

bool HeadlessDriver::run_until(const ScriptLine& line) {
    const double deadline = seconds_now() + line.seconds;
    // The answer for an object that was never found: the shown and interactable tests leave this
    // text alone while the lookup gives null.
    std::string last = "(no such object)";
    while (true) {
        // Looked up again on each pass, because the frame run in between may create or destroy the
        // object; a pointer kept across frames could dangle.
        GameObject* object = engine_.find(line.object);
        if (object != nullptr && line.match == Match::Interactable) {
            const auto* button = object->get_component<platform::Button>();
            // The order picks the single reason that gets reported: a button that is both disabled
            // and hidden is called "not interactable". The null test must stay first, as the next
            // one reads through the pointer.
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
        } else if (line.match == Match::Hidden) {
            // An object that is gone is as hidden as one that is switched off, as `absent` has it.
            last = object != nullptr && engine_.is_shown(*object) ? "shown" : "hidden";
            if (last == "hidden") {
                return true;
            }
        } else if (line.match == Match::Equals || line.match == Match::Contains) {
            // Two outcomes must be kept apart here: no object at all, and an object that has no
            // text. Neither can match, not even against an empty text, but the failure message
            // names them differently.
            bool found = false;
            auto text = shown_text(line.object, found);
            last = !found ? "(no such object)" : text ? quote_text(*text) : "(no text)";
            if (text && text_matches(*text, line.match, line.text)) {
                return true;
            }
        }
        // Tested after the condition, so something that comes true in the last frame still counts,
        // and `within 0` gets its one look. Quitting ends the wait as a failure, since no later
        // frame could satisfy it.
        if (seconds_now() >= deadline || engine_.application().quit_requested()) {
            const std::string wanted = line.match == Match::Interactable ? " to be interactable"
                                       : line.match == Match::Shown      ? " to be shown"
                                       : line.match == Match::Hidden     ? " to be hidden"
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
    // The scene is compared before the deadline is, so a scene that is already current passes
    // without running a frame.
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

bool HeadlessDriver::run_press(const ScriptLine& line) {
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return false;
    }
    // This call both checks the button and presses it, so there is no separate test beforehand
    // that could disagree with the engine.
    const auto result = engine_.press(*object);
    if (result != Engine::PressResult::Pressed) {
        return fail(line, "cannot press " + quote_text(line.object) + ": " + press_refusal(result));
    }
    return true;
}

bool HeadlessDriver::run_refused(const ScriptLine& line) {
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return false;
    }
    // The press is really attempted: if the engine accepts it, the button's effect has already
    // happened when the line fails. Any refusal satisfies the command, including that of an object
    // that is not a button, but a missing object is a failure and not a refusal.
    if (engine_.press(*object) == Engine::PressResult::Pressed) {
        return fail(line, "expected pressing " + quote_text(line.object) +
                              " to be refused, but it was pressed");
    }
    return true;
}

bool HeadlessDriver::run_type(const ScriptLine& line) {
    auto* field = component_or_fail<platform::InputField>(line, "an input field");
    if (field == nullptr) {
        return false;
    }
    // Typed as a player types: within the field's limits.
    field->text.clear();
    // The field was emptied just before, so the text replaces what was there and is not added to
    // it.
    field->insert(line.text);
    return true;
}

bool HeadlessDriver::run_toggle(const ScriptLine& line) {
    auto* toggle = component_or_fail<platform::Toggle>(line, "a toggle");
    if (toggle == nullptr) {
        return false;
    }
    // The line names the state wanted, not a flip. `parse_toggle` lets through only "on" and
    // "off", so everything but "on" means off.
    engine_.set_toggle(*toggle, line.text == "on");
    return true;
}

bool HeadlessDriver::run_key(const ScriptLine& line) {
    // `parse_key` admits only these two words, which is why the second needs no test. A further
    // key has to be added in both places, or it would act as Return.
    engine_.input().press(line.text == "tab" ? platform::Key::Tab : platform::Key::Return);
    return true;
}

bool HeadlessDriver::run_tap(const ScriptLine& line) {
    GameObject* object = object_or_fail(line);
    if (object != nullptr) {
        // Sends the click straight to the object, without the button checks whose result `press`
        // reports. There is no result to read, so `tap` succeeds whenever the object exists.
        engine_.pointer(*object, platform::PointerEvent::Click);
    }
    return object != nullptr;
}

bool HeadlessDriver::run_focus(const ScriptLine& line) {
    auto* field = component_or_fail<platform::InputField>(line, "an input field");
    if (field == nullptr) {
        return false;
    }
    engine_.focus(field);
    return true;
}

bool HeadlessDriver::run_print(const ScriptLine& line) {
    bool found = false;
    auto text = shown_text(line.object, found);
    if (!found) {
        // `object_or_fail` is called for its report, which keeps the message for a missing object
        // in one place. `run_expect` does the same.
        return object_or_fail(line) != nullptr;
    }
    // What a player reads: the colour markup is the renderer's, not the words'.
    out_ << line.object << ": " << (text ? platform::strip_markup(*text) : std::string("(no text)"))
         << "\n";
    return true;
}

bool HeadlessDriver::run_expect(const ScriptLine& line) {
    // Looks once at the present state and runs no frames; text that appears later needs `until`.
    // An object without text fails whatever was expected.
    bool found = false;
    auto text = shown_text(line.object, found);
    if (!found) {
        return object_or_fail(line) != nullptr;
    }
    if (!text || !text_matches(*text, line.match, line.text)) {
        return fail(line, "expected " + quote_text(line.object) +
                              (line.match == Match::Equals ? " to equal " : " to contain ") +
                              quote_text(line.text) + ", but it was " +
                              (text ? quote_text(*text) : std::string("(no text)")));
    }
    return true;
}

bool HeadlessDriver::run_shown_or_hidden(const ScriptLine& line) {
    // A missing object fails the line for `hidden` too. Scripts that accept a missing object use
    // `absent` or `until OBJECT hidden` instead.
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return false;
    }
    const bool want = line.command->name == "shown";
    if (engine_.is_shown(*object) != want) {
        return fail(line, "expected " + quote_text(line.object) + " to be " +
                              (want ? "shown" : "hidden") + ", but it is " +
                              (want ? "hidden" : "shown"));
    }
    return true;
}

bool HeadlessDriver::run_absent(const ScriptLine& line) {
    const GameObject* object = engine_.find(line.object);
    // Passes both when there is no such object and when it exists but is not shown.
    if (object != nullptr && engine_.is_shown(*object)) {
        return fail(line, "expected no " + quote_text(line.object) + " on screen, but it is shown");
    }
    return true;
}

bool HeadlessDriver::run_call(const ScriptLine& line) {
    // Splits at the first dot: "Shop.Open" gives behaviour "Shop" and operation "Open", and in
    // "Shop.Open.Now" the rest, "Open.Now", is the operation. `parse_call` has made sure that the
    // dot exists.
    const auto dot = line.object.find('.');
    platform::OperationBinding binding{line.object.substr(0, dot), line.object.substr(dot + 1), {}};
    platform::Behaviour* target = engine_.find_behaviour(binding.behaviour);
    if (target == nullptr) {
        return fail(line, "no behaviour " + quote_text(binding.behaviour) + " in the scene");
    }
    // Checked before the call, so a misspelt operation fails the script line with its name; the
    // `invoke` below gives back nothing that this function reads.
    if (!target->has_operation(binding.operation)) {
        return fail(line, binding.behaviour + " has no operation " + quote_text(binding.operation));
    }
    engine_.invoke(binding);
    return true;
}

bool HeadlessDriver::run_scroll(const ScriptLine& line) {
    auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
    if (list == nullptr) {
        return false;
    }
    // Motion left over from an earlier `fling` is ended first, so that it does not carry the list
    // away from the place asked for.
    list->stop();
    if (line.text == "to") {
        list->scroll_to_row(static_cast<std::size_t>(line.amount));
    } else {
        // Rows are turned into the list's own distance: with a pitch of 120, `by -3` moves it by
        // -360.
        list->scroll_by(static_cast<float>(line.amount) * list->row_pitch());
    }
    // Places the rows at once, so a `row` command on the next line sees the new position without a
    // frame in between.
    list->layout_rows();
    return true;
}

bool HeadlessDriver::run_fling(const ScriptLine& line) {
    auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
    if (list != nullptr) {
        // Only starts the motion, at rows per second times the pitch: 20 rows at a pitch of 120
        // make 2400 per second. No frame runs here, so a script needs a `wait` or `until` to see
        // the list move.
        list->fling(static_cast<float>(line.amount) * list->row_pitch());
    }
    return list != nullptr;
}

bool HeadlessDriver::run_row(const ScriptLine& line) {
    auto* list = component_or_fail<platform::RecyclableScrollRect>(line, "a scroll list");
    if (list == nullptr) {
        return false;
    }
    const auto index = static_cast<std::size_t>(line.amount);
    GameObject* view = list->row_view(index);
    // A recycling list has views only for rows near the visible part, so a valid index can have
    // none. The message gives the first visible row and the item count, which tells a row that was
    // scrolled away from an index past the end.
    if (view == nullptr) {
        return fail(line, "row " + std::to_string(index) + " of " + quote_text(line.object) +
                              " is not on screen (rows " +
                              std::to_string(list->first_visible_row()) + " on of " +
                              std::to_string(list->item_count()) + ")");
    }
    // The row's texts are joined into one: "7", "Gold" and "1200" become "7 | Gold | 1200".
    // `equals` has to match that whole line, while `contains` can pick out one part.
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

bool HeadlessDriver::run_dump(const ScriptLine&) {
    dump_scene(engine_, out_);
    return true;
}

bool HeadlessDriver::run_screenshot(const ScriptLine& line) {
    // The function is empty unless the run has a window to supply it, and calling an empty
    // std::function throws. The window commands below make the same test before anything else.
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

bool HeadlessDriver::run_window(const ScriptLine& line) {
    if (!window_tools_.resize) {
        return fail(line, "resizing needs the window");
    }
    const auto failure =
        window_tools_.resize(static_cast<int>(line.amount), static_cast<int>(line.height));
    // An empty text means success, and then `fail` is not called. When it is called, its false
    // becomes the result of the line.
    return failure.empty() || fail(line, "window: " + failure);
}

bool HeadlessDriver::run_drawing_check(const ScriptLine& line) {
    if (!window_tools_.check) {
        return fail(line, "checking what is drawn needs the window");
    }
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return false;
    }
    // The check is named as the command is: "apart" or "tidy".
    const auto faults = window_tools_.check(line.command->name, *object);
    return faults.empty() || fail(line, quote_text(line.object) + ":\n" + faults);
}

bool HeadlessDriver::run_contrast(const ScriptLine& line) {
    if (!window_tools_.contrast) {
        return fail(line, "measuring contrast needs the window");
    }
    GameObject* object = object_or_fail(line);
    if (object == nullptr) {
        return false;
    }
    const auto [table, faults] = window_tools_.contrast(*object);
    // Without this test an object that draws nothing measurable would have no faults and so pass,
    // hiding a wrong object name or an empty panel.
    if (table.empty() && faults.empty()) {
        return fail(line, quote_text(line.object) + " draws no text and no control to measure");
    }
    // Printed before the verdict, so the measures are in the output even when the line fails.
    out_ << "contrast " << quote_text(line.object) << ":\n" << table;
    // With the word `table` the faults are not reported and the line passes; without it any fault
    // fails the line.
    return faults.empty() || line.text == "table" ||
           fail(line, quote_text(line.object) + ":\n" + faults);
}

bool HeadlessDriver::run_consent(const ScriptLine& line) {
    auto* consent = engine_.services().consent;
    if (consent == nullptr) {
        return fail(line, "there is no consent service");
    }
    const auto choice = line.text == "accept" ? platform::consent::Choice::AcceptAll
                                              : platform::consent::Choice::RejectAll;
    // A false answer is reported as no dialog being open, so a script must first wait until the
    // dialog is there.
    if (!consent->answer(choice)) {
        return fail(line, "no consent dialog is open");
    }
    return true;
}

bool HeadlessDriver::run_advert(const ScriptLine& line) {
    auto* adverts = engine_.services().adverts;
    if (adverts == nullptr) {
        return fail(line, "no advert networks in this run");
    }
    std::string why;
    // `parse_advert` has checked only the spelling of the two words. The networks can still turn
    // the step down, and `why` then carries their reason into the message.
    if (!adverts->script(line.object, line.text, why)) {
        return fail(line, "advert " + line.object + " " + line.text + ": " + why);
    }
    return true;
}

}  // namespace app::headless
