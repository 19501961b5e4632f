#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/engine/RoutineScheduler.h"

namespace platform {
class Behaviour;
class Engine;
class GameObject;
}  // namespace platform

namespace game {

// 1 − (1 − t)³: fast out of the start, soft into the end.
[[nodiscard]] float EaseOutCubic(float t);

// Asks the device's vibrator for `milliseconds`; without a vibrator nothing happens. Returns what
// the platform answered (false when it refused or has no vibrator); tap handling ignores it.
bool Vibrate(const platform::Engine& engine, std::int32_t milliseconds);

// The hit effects of the gem screen: the pickaxe swing, the gem tilt and punch, the panel shake and
// the charge bursts. The screen controller owns one and delegates its operations to it; the
// routines run on the controller (the `owner`), so they end with it and with its scene.
//
// Each kind runs at most once: a new trigger stops the running one of its kind where it stands and
// starts again from the beginning. The swing, tilt and shake advance by unscaled frame time, the
// punch by game time, so a paused game (time scale 0) freezes the punch only.
//
// The scene objects are borrowed; a missing one turns its effect off.
class HitEffects {
  public:
    explicit HitEffects(platform::Behaviour& owner);
    ~HitEffects();
    HitEffects(const HitEffects&) = delete;
    HitEffects& operator=(const HitEffects&) = delete;

    // Layout fields, all optional: the six pickaxe values ("pickaxeIdleAngle", "pickaxeHitAngle",
    // "pickaxeIdleOffset" [x, y], "pickaxeHitOffset" [x, y], "pickaxeSwingDuration",
    // "pickaxeReturnDuration"), the burst templates ("chargeBurstPrefab", "chargeBurstSmallPrefab")
    // and the names of the scene objects ("pickaxeRect", "gemTransform", "shakeTarget",
    // "burstParent") that resolve() looks up.
    void configure(const nlohmann::json& fields);
    // Finds the named scene objects (those configure() was given) and takes the shake target's
    // resting position. Call once the scene is built (the controller's creation step).
    void resolve();
    // Takes the shake target's resting anchored position, when there is a shake target.
    void capture_shake_rest();

    // --- the operations of the gem screen
    bool Vibrate(std::int32_t milliseconds);
    void TriggerPickaxeHit(bool heavyHit);
    void TriggerGemHitTilt(float amount);
    void TriggerPunch(float strength);
    void TriggerShake(float strength);
    void PlayChargeBurst();
    void PlayChargeBurstSmall();

    // Whether a swing is under way (the idle sway waits for it to end). A swing stopped from
    // outside (the controller stopping all its routines) counts as ended.
    [[nodiscard]] bool pickaxe_swinging() const;
    // The pickaxe's idle bob while no swing runs: rest position + (0, 6 × sin(2.5 t)), t the
    // unscaled seconds since the application started.
    void PickaxeIdleSway(double unscaled_time);

    // --- fields (the layout's values; the objects are borrowed from the scene)
    platform::GameObject* pickaxeRect = nullptr;
    platform::Vec2 pickaxeBasePos{0.0f, 0.0f};  // anchor of the offsets; nothing moves it
    float pickaxeIdleAngle = 25.0f;
    float pickaxeHitAngle = 100.0f;
    platform::Vec2 pickaxeIdleOffset{200.0f, -10.0f};
    platform::Vec2 pickaxeHitOffset{140.0f, -50.0f};
    float pickaxeSwingDuration = 0.09f;
    float pickaxeReturnDuration = 0.12f;
    platform::GameObject* gemTransform = nullptr;
    platform::GameObject* shakeTarget = nullptr;
    platform::Vec2 originalAnchoredPos{0.0f, 0.0f};
    std::string chargeBurstPrefab;       // empty: no big burst
    std::string chargeBurstSmallPrefab;  // empty: no small burst
    platform::GameObject* burstParent = nullptr;

    // The templates the game's layout uses for the two bursts.
    static constexpr std::string_view kChargeBurstTemplate = "Prefabs/ChargeBurst";
    static constexpr std::string_view kChargeBurstSmallTemplate = "Prefabs/ChargeBurstSmall";

  private:
    struct ObjectNames {
        std::string pickaxe_rect;
        std::string gem_transform;
        std::string shake_target;
        std::string burst_parent;
    };

    platform::Routine PickaxeHitRoutine(bool heavyHit);
    platform::Routine SwingLeg(platform::GameObject& pickaxe, platform::Vec2 fromPos,
                               platform::Vec2 toPos, float fromAngle, float toAngle,
                               float duration);
    platform::Routine GemTiltRoutine(float amount);
    platform::Routine Punch(float strength);
    platform::Routine ShakeUI(float duration, float magnitude);
    void PlayBurst(const std::string& prefab);
    void restart(platform::RoutineHandle& handle, platform::Routine routine);

    platform::Behaviour& owner_;
    ObjectNames names_;
    platform::RoutineHandle swing_;
    platform::RoutineHandle tilt_;
    platform::RoutineHandle punch_;
    platform::RoutineHandle shake_;
};

}  // namespace game
