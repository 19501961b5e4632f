/*
 * Turns the JSON description of a screen or prefab into a tree of GameObjects with their
 * components. build() calls itself for prefabs and children, add_component() makes one component
 * from each entry, and the read helpers convert single values. Missing keys generally keep a
 * default, while faults are thrown from any depth and become a failed Result in
 * build_layout_object(). The finished tree is not live: its behaviours are registered only once it
 * is placed in the engine's world.
 */
#include "platform/engine/Layout.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace platform {

namespace {

struct LayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Numbers are checked before they are narrowed: a value outside what the field holds (a font
// size of 1e80, a position beyond a float) is an error of the layout, not a wrapped value.
float to_float(const nlohmann::json& j, std::string_view what) {
    if (!j.is_number()) {
        throw LayoutError(std::string(what) + " must be a number");
    }
    const double v = j.get<double>();
    // 1e39 is a valid double but lies above the largest float, about 3.4e38, so it is refused here
    // instead of reaching the cast.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        throw LayoutError(std::string(what) + " is out of range");
    }
    return static_cast<float>(v);
}

int to_int(const nlohmann::json& j, std::string_view what) {
    if (!j.is_number()) {
        throw LayoutError(std::string(what) + " must be a whole number");
    }
    const double v = j.get<double>();
    // Tests the value and not how it is written: 12.0 is accepted as 12, while 12.5 differs from
    // its floor and fails. The range test has to come before the cast, which is undefined for a
    // double that an int cannot hold.
    if (v != std::floor(v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        throw LayoutError(std::string(what) + " must be a whole number in range");
    }
    return static_cast<int>(v);
}

float read_float(const nlohmann::json& j, const char* key, float fallback) {
    const auto it = j.find(key);
    // Only an absent key gives the fallback; a key that is present with null or a string is an
    // error.
    return it == j.end() ? fallback : to_float(*it, key);
}

int read_int(const nlohmann::json& j, const char* key, int fallback) {
    const auto it = j.find(key);
    return it == j.end() ? fallback : to_int(*it, key);
}

Vec2 read_vec2(const nlohmann::json& j, Vec2 fallback) {
    // Anything but an array of at least two elements keeps the whole fallback, but an element that
    // is not a number throws.
    if (!j.is_array() || j.size() < 2) {
        return fallback;
    }
    return {to_float(j[0], "a coordinate"), to_float(j[1], "a coordinate")};
}

Vec3 read_vec3(const nlohmann::json& j, Vec3 fallback) {
    if (!j.is_array() || j.size() < 2) {
        return fallback;
    }
    return {to_float(j[0], "a coordinate"), to_float(j[1], "a coordinate"),
            j.size() > 2 ? to_float(j[2], "a coordinate") : fallback.z};
}

// Relies on read_color() having checked the digits, since std::stoi would stop quietly at a bad
// second character. "80" gives 128.
std::uint8_t hex_byte(std::string_view s, std::size_t at) {
    return static_cast<std::uint8_t>(std::stoi(std::string(s.substr(at, 2)), nullptr, 16));
}

Color read_color(const nlohmann::json& j, Color fallback) {
    if (!j.is_string()) {
        return fallback;
    }
    const auto s = j.get<std::string>();
    if (s.size() != 7 && s.size() != 9) {
        throw LayoutError("colour must be #RRGGBB or #RRGGBBAA: " + s);
    }
    if (s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        throw LayoutError("colour must be #RRGGBB or #RRGGBBAA: " + s);
    }
    // "#FF8000" gives 255, 128, 0 with full alpha 255; "#FF800080" gives the same colour with
    // alpha 128.
    return {hex_byte(s, 1), hex_byte(s, 3), hex_byte(s, 5),
            s.size() == 9 ? hex_byte(s, 7) : std::uint8_t{255}};
}

OperationBinding read_binding(const nlohmann::json& j) {
    OperationBinding binding;
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        // Splits at the first dot, so "Menu.open.all" means behaviour "Menu" and operation
        // "open.all". Both halves must be non-empty. A value that is neither string nor object,
        // such as the null passed for a missing key, leaves the binding empty.
        const auto dot = s.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) {
            throw LayoutError("an operation is written Behaviour.operation: " + s);
        }
        binding.behaviour = s.substr(0, dot);
        binding.operation = s.substr(dot + 1);
    } else if (j.is_object()) {
        binding.behaviour = j.value("behaviour", "");
        binding.operation = j.value("operation", "");
        binding.target = j.value("target", "");
    }
    return binding;
}

void read_rect(const nlohmann::json& j, RectTransform& rect) {
    // A missing key is passed on as null, for which the readers return the value already there. A
    // rectangle that gives only "pos" therefore moves a prefab and leaves its size, pivot, anchor
    // and scale alone.
    rect.position = read_vec3(j.value("pos", nlohmann::json()), rect.position);
    rect.size = read_vec2(j.value("size", nlohmann::json()), rect.size);
    rect.pivot = read_vec2(j.value("pivot", nlohmann::json()), rect.pivot);
    rect.anchor = read_vec2(j.value("anchor", nlohmann::json()), rect.anchor);
    rect.rotation = read_float(j, "rotation", rect.rotation);
    rect.scale = read_vec3(j.value("scale", nlohmann::json()), rect.scale);
}

TextAlign read_align(const std::string& s) {
    if (s == "left") {
        return TextAlign::Left;
    }
    if (s == "right") {
        return TextAlign::Right;
    }
    // Unknown words are not an error here; they centre the text.
    return TextAlign::Center;
}

InputContent read_content(const std::string& s) {
    if (s == "password") {
        return InputContent::Password;
    }
    if (s == "email") {
        return InputContent::Email;
    }
    if (s == "integer") {
        return InputContent::Integer;
    }
    return InputContent::Standard;
}

// The built-in types are matched by name first, so a registered behaviour with one of those names
// would not be reached from a layout. A field of the wrong JSON type makes value() throw, which
// fails the whole layout.
void add_component(Engine& engine, GameObject& object, const nlohmann::json& c) {
    const std::string type = c.value("type", "");
    if (type == "Canvas") {
        auto& canvas = object.add_component<Canvas>();
        canvas.enabled = c.value("enabled", true);
        canvas.sort_order = read_int(c, "sort", 0);
    } else if (type == "Text") {
        auto& text = object.add_component<Text>();
        text.text = c.value("text", "");
        text.color = read_color(c.value("color", nlohmann::json()), text.color);
        text.font_size = read_int(c, "size", text.font_size);
        text.align = read_align(c.value("align", "center"));
        text.enabled = c.value("enabled", true);
    } else if (type == "Image") {
        auto& image = object.add_component<Image>();
        if (auto sprite = c.value("sprite", ""); !sprite.empty()) {
            image.sprite = engine.resources().load_sprite(sprite);
        }
        image.color = read_color(c.value("color", nlohmann::json()), image.color);
        image.fill_amount = read_float(c, "fill", 1.0f);
        image.enabled = c.value("enabled", true);
    } else if (type == "Button") {
        auto& button = object.add_component<Button>();
        button.interactable = c.value("interactable", true);
        button.on_click = read_binding(c.value("on_click", nlohmann::json()));
        button.focus_order = read_int(c, "focus_order", 0);
    } else if (type == "InputField") {
        auto& field = object.add_component<InputField>();
        field.text = c.value("text", "");
        field.content = read_content(c.value("content", "standard"));
        field.character_limit = read_int(c, "limit", 0);
        field.byte_limit = read_int(c, "byte_limit", 0);
        field.interactable = c.value("interactable", true);
    } else if (type == "Toggle") {
        auto& toggle = object.add_component<Toggle>();
        toggle.is_on = c.value("on", false);
        toggle.interactable = c.value("interactable", true);
        toggle.normal_color =
            read_color(c.value("normal_color", nlohmann::json()), toggle.normal_color);
        toggle.on_value_changed = read_binding(c.value("on_change", nlohmann::json()));
        toggle.focus_order = read_int(c, "focus_order", 0);
    } else if (type == "Animator") {
        object.add_component<Animator>().controller = c.value("controller", "");
    } else if (type == "ParticleSystem") {
        auto& particles = object.add_component<ParticleSystem>();
        particles.duration = read_float(c, "duration", particles.duration);
        particles.start_lifetime_max = read_float(c, "lifetime", particles.start_lifetime_max);
        particles.play_on_awake = c.value("play_on_awake", false);
        if (particles.play_on_awake) {
            // Started only after the duration and lifetime have been read, so that it plays with
            // the layout's values.
            particles.play();
        }
    } else {
        auto behaviour = engine.behaviour_types().create(type);
        if (!behaviour) {
            throw LayoutError("unknown component type \"" + type + "\" on " + object.name());
        }
        if (auto fields = c.find("fields"); fields != c.end()) {
            // Configured before it is attached, so the behaviour has its fields by the time the
            // engine first hears of it.
            behaviour->configure(*fields);
        }
        object.add_existing(std::move(behaviour));
    }
}

std::unique_ptr<GameObject> build(Engine& engine, const nlohmann::json& j, int depth) {
    // Children and prefabs both add a level, so a prefab that contains itself ends here with an
    // error instead of exhausting the stack. The root is level 0, and level 65 is refused.
    if (depth > 64) {
        throw LayoutError("layout nested too deeply");
    }
    if (!j.is_object()) {
        throw LayoutError("a layout object must be a JSON object");
    }
    std::unique_ptr<GameObject> object;
    if (auto prefab = j.find("prefab"); prefab != j.end()) {
        const auto tree = engine.resources().load_prefab(prefab->get<std::string>());
        if (!tree.ok()) {
            throw LayoutError("prefab " + prefab->get<std::string>() + ": " + tree.error());
        }
        // The prefab's tree is built completely first; the name, rectangle, active flag,
        // components and children of this entry are then applied on top of it.
        object = build(engine, **tree, depth + 1);
        if (j.contains("name")) {
            object->set_name(j["name"].get<std::string>());
        }
    } else {
        object = std::make_unique<GameObject>(engine, j.value("name", "GameObject"));
    }
    if (auto rect = j.find("rect"); rect != j.end()) {
        read_rect(*rect, object->transform());
    }
    if (j.contains("active")) {
        // The object is not live yet, so this changes flags only and awakes nothing.
        object->set_active(j["active"].get<bool>());
    }
    for (const auto& c : j.value("components", nlohmann::json::array())) {
        add_component(engine, *object, c);
    }
    // A panel placed without a rectangle fills the reference screen, as canvases do.
    if (!j.contains("rect") && !j.contains("prefab") &&
        object->get_component<Canvas>() != nullptr) {
        // Has to follow the component loop, which adds the Canvas looked for. A prefab is left out
        // because its own build() call has already settled its size.
        object->transform().size = {kReferenceWidth, kReferenceHeight};
    }
    for (const auto& child : j.value("children", nlohmann::json::array())) {
        // add_child() works out the child's activity from this object, so a subtree under
        // "active": false is inactive from the start.
        object->add_child(build(engine, child, depth + 1));
    }
    return object;
}

}  // namespace

Result<std::unique_ptr<GameObject>> build_layout_object(Engine& engine,
                                                        const nlohmann::json& layout) {
    // The builder throws where it meets a fault, however deep; the fault ends here.
    try {
        return build(engine, layout, 0);
    } catch (const std::exception& e) {
        // Errors thrown by the JSON library arrive here too, such as a number given for "name".
        // The partly built tree has already been freed by its unique_ptrs during unwinding.
        return fail(e.what());
    }
}

}  // namespace platform
