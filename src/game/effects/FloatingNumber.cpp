/*
 * Creates number labels and drives their rise, fade and removal. ShowRewardParticle and
 * ShowTapParticle instantiate a template, place it and set its text. A FloatingNumber fixes its
 * target in start(), from where the object stands at that moment, and update() then fades, ages
 * and lifts it until its time is up. World positions are sums of translations up the parent chain,
 * so an ancestor's rotation or scale has no effect on them.
 */
#include "game/effects/FloatingNumber.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {
namespace {

constexpr float kTapSpreadX = 250.0f;
constexpr float kTapSpreadY = 150.0f;

// Clamping comes before the cast because an out-of-range value would not fit the byte. 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t to_channel(float a) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
}

// Sets the label on the first text of a new floating number.
void set_label(platform::GameObject& particle, std::string_view label) {
    if (auto* text = particle.get_component_in_children<platform::Text>()) {
        text->text = std::string{label};
    }
}

}  // namespace

platform::Vec3 world_position(const platform::GameObject& object) {
    platform::Vec3 p = object.transform().position;
    for (const platform::GameObject* a = object.parent(); a != nullptr; a = a->parent()) {
        p = p + a->transform().position;
    }
    return p;
}

// A transform holds an offset from its parent, so the parent's world position is subtracted first;
// a root object has nothing to subtract.
void set_world_position(platform::GameObject& object, platform::Vec3 world) {
    const platform::Vec3 parent =
        object.parent() != nullptr ? world_position(*object.parent()) : platform::Vec3{};
    object.transform().position = world - parent;
}

void FloatingNumber::configure(const nlohmann::json& fields) {
    if (!fields.is_object()) {
        return;
    }
    if (auto it = fields.find("endDuration"); it != fields.end() && it->is_number()) {
        endDuration = it->get<float>();
    }
    if (auto it = fields.find("startDuration"); it != fields.end() && it->is_number()) {
        startDuration = it->get<float>();
    }
}

void FloatingNumber::start() {
    text = game_object().get_component_in_children<platform::Text>();
    image = game_object().get_component<platform::Image>();
    targetPosition = world_position(game_object()) + platform::Vec3{0.0f, kRise, 0.0f};
}

void FloatingNumber::update() {
    // Age is tested before it advances, so the frame that crosses endDuration is still drawn. With
    // one-second frames and 2.5, the fourth update removes the object.
    if (currentTime >= endDuration) {
        engine().destroy(game_object());
        return;
    }
    if (fades_ && currentTime >= startDuration) {
        fade();
    }
    const auto step = static_cast<float>(time().delta_time());
    currentTime += step;
    rise(step);
}

void FloatingNumber::fade() {
    // The fade is measured from time zero, not from startDuration: with the defaults, the first
    // faded frame at 0.8 s has alpha 1 - 0.8 / 2.5 = 0.68, about 173 of 255.
    const float a = 1.0f - std::clamp(currentTime / endDuration, 0.0f, 1.0f);
    const std::uint8_t alpha = to_channel(a);
    if (text != nullptr) {
        text->color.a = alpha;
    }
    if (image != nullptr) {
        if (text != nullptr) {
            image->color = text->color;
        }
        image->color.a = alpha;
    }
}

// Straight toward the target by at most `step` world units, landing exactly on it.
void FloatingNumber::rise(float step) {
    const platform::Vec3 at = world_position(game_object());
    const platform::Vec3 to_go = targetPosition - at;
    const float distance = std::sqrt(to_go.x * to_go.x + to_go.y * to_go.y + to_go.z * to_go.z);
    // Landing exactly when the rest fits in one step prevents overshoot, and the zero test keeps
    // the division below from dividing by zero.
    if (distance <= step || distance == 0.0f) {
        set_world_position(game_object(), targetPosition);
        return;
    }
    set_world_position(game_object(), at + to_go * (step / distance));
}

platform::GameObject* ShowRewardParticle(platform::Engine& engine, std::string_view label) {
    platform::GameObject* canvas = engine.find(kRewardParticleParent);
    if (canvas == nullptr) {
        return nullptr;
    }
    platform::GameObject* particle =
        engine.instantiate(kRewardParticleTemplate, canvas, /*keep_world=*/true);
    if (particle == nullptr) {
        return nullptr;
    }
    particle->transform().scale = {1.0f, 1.0f, 1.0f};
    particle->transform().position = {0.0f, 0.0f, 0.0f};
    set_label(*particle, label);
    return particle;
}

platform::GameObject* ShowTapParticle(platform::Engine& engine, std::string_view label) {
    platform::GameObject* gem = engine.find(kTapParticleParent);
    if (gem == nullptr) {
        return nullptr;
    }
    platform::GameObject* particle = engine.instantiate(kTapParticleTemplate, gem);
    if (particle == nullptr) {
        return nullptr;
    }
    const float x = engine.random().range(-kTapSpreadX, kTapSpreadX);
    const float y = engine.random().range(-kTapSpreadY, kTapSpreadY);
    particle->transform().scale = {1.0f, 1.0f, 1.0f};
    particle->transform().position = {x, y, 0.0f};
    set_label(*particle, label);
    return particle;
}

}  // namespace game
