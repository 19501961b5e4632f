#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace platform {
class Engine;
class GameObject;
class Image;
class Text;
}  // namespace platform

namespace game {

// A floating number: rises from where it appears toward a point 13 world units above, at one world
// unit per second of game time, and removes its object once `endDuration` seconds of game time have
// passed. The fading kind stays opaque for `startDuration`, then fades its text and image linearly
// to nothing at `endDuration`.
//
// The layout may set "endDuration" and "startDuration" in the component's fields.
class FloatingNumber : public platform::Behaviour {
  public:
    void configure(const nlohmann::json& fields) override;
    void start() override;
    void update() override;

    platform::Text* text = nullptr;    // the first text in the object and its children
    platform::Image* image = nullptr;  // the object's own image
    platform::Vec3 targetPosition;     // world position it rises toward
    float endDuration = 2.5f;
    float startDuration = 0.8f;
    float currentTime = 0.0f;

    // How far above its start the number aims, in world units.
    static constexpr float kRise = 13.0f;

  protected:
    explicit FloatingNumber(bool fades) : fades_(fades) {}

  private:
    void fade();
    void rise(float step);
    bool fades_;
};

// The floating number that fades: the tap amount.
class ParticleMove final : public FloatingNumber {
  public:
    static constexpr std::string_view kTypeName = "ParticleMove";
    ParticleMove() : FloatingNumber(true) {}
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
};

// The floating number that stays opaque until it goes: the reward label.
class ParticleMove1 final : public FloatingNumber {
  public:
    static constexpr std::string_view kTypeName = "ParticleMove1";
    ParticleMove1() : FloatingNumber(false) {}
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
};

// Where an object stands in its root's coordinates (the engine places objects by translation).
[[nodiscard]] platform::Vec3 world_position(const platform::GameObject& object);
// Moves the object so that it stands at `world` in its root's coordinates.
void set_world_position(platform::GameObject& object, platform::Vec3 world);

inline constexpr std::string_view kRewardParticleTemplate = "Prefabs/GemParticleRed";
inline constexpr std::string_view kRewardParticleParent = "Canvas_Main";
inline constexpr std::string_view kTapParticleTemplate = "Prefabs/GemParticle";
inline constexpr std::string_view kTapParticleParent = "TheGem";

// The reward label ("+2", "+4", "+8"): a new floating number at the centre of "Canvas_Main" showing
// `label`. Null, with nothing created, when the panel or the template is missing.
platform::GameObject* ShowRewardParticle(platform::Engine& engine, std::string_view label);

// The tap amount: a new floating number under "TheGem" at a random point within ±250 × ±150 of its
// centre, showing `label`. Null, with nothing created, when the gem or the template is missing.
platform::GameObject* ShowTapParticle(platform::Engine& engine, std::string_view label);

}  // namespace game
