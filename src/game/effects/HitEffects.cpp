/*
 * Plays the gem screen's hit feedback by writing directly to the transforms of borrowed scene
 * objects. configure() stores values and object names, resolve() turns the names into pointers,
 * and the triggers then start coroutines on the owner, so that order matters. The swing, tilt,
 * punch and shake each keep a handle, through which a new trigger stops the previous run before
 * starting again. Bursts keep no handle here: each one carries its own TimedRemoval.
 */
#include "game/effects/HitEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "game/effects/TimedRemoval.h"
#include "platform/Services.h"
#include "platform/device/Vibrator.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {
namespace {

// The tilt lasts this long; the shake as long as the trigger asks.
constexpr float kTiltDuration = 0.08f;
constexpr float kPunchDuration = 0.12f;
constexpr float kShakeDuration = 0.08f;
// The pause at the point of impact, in real time.
constexpr double kImpactHold = 0.015;
// A heavy hit goes this much further: 8 degrees less of swing and 8 units lower and further left.
constexpr float kHeavyAngle = 8.0f;
constexpr platform::Vec2 kHeavyOffset{-8.0f, -8.0f};
// A burst stays this long after its last particle could have died.
constexpr float kBurstGrace = 0.2f;
// The pickaxe's idle bob: 6 units up and down at 2.5 radians per second.
constexpr double kSwayHeight = 6.0;
constexpr double kSwaySpeed = 2.5;

platform::Vec2 operator+(platform::Vec2 a, platform::Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}

platform::Vec2 lerp(platform::Vec2 from, platform::Vec2 to, float e) {
    return {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e};
}

float lerp(float from, float to, float e) {
    return from + (to - from) * e;
}

// Only x and y are written; the object's z stays as it was.
void set_anchored(platform::GameObject& object, platform::Vec2 position) {
    object.transform().position.x = position.x;
    object.transform().position.y = position.y;
}

// The angle of the normalised linear blend of two rotations about the screen normal, from none to
// `angle` degrees, with weight w: blending the quaternions and normalising is not quite linear in
// the angle, and this is what the gem shows.
float blended_rotation(float angle, float w) {
    // A quaternion holds half the angle, hence 360 rather than 180 here and the factor 2 on the
    // way back. Weight 0 gives 0 and weight 1 gives the full angle. Between them the result bends
    // slightly: 90 degrees at weight 0.25 gives about 21.6, not 22.5.
    const double half = double{angle} * std::numbers::pi / 360.0;
    const double z = w * std::sin(half);
    const double s = (1.0 - w) + w * std::cos(half);
    return static_cast<float>(2.0 * std::atan2(z, s) * 180.0 / std::numbers::pi);
}

float read_float(const nlohmann::json& fields, const char* key, float fallback) {
    auto it = fields.find(key);
    return it != fields.end() && it->is_number() ? it->get<float>() : fallback;
}

// Elements after the second are ignored; a short array or a non-number in either place yields the
// whole fallback, never a half-read pair.
platform::Vec2 read_vec2(const nlohmann::json& fields, const char* key, platform::Vec2 fallback) {
    auto it = fields.find(key);
    if (it == fields.end() || !it->is_array() || it->size() < 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number()) {
        return fallback;
    }
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

void read_string(const nlohmann::json& fields, const char* key, std::string& into) {
    auto it = fields.find(key);
    if (it != fields.end() && it->is_string()) {
        into = it->get<std::string>();
    }
}

}  // namespace

// Halfway through the time the value is already 1 - 0.125 = 0.875.
float EaseOutCubic(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

bool Vibrate(const platform::Engine& engine, std::int32_t milliseconds) {
    if (engine.services().vibrator == nullptr) {
        return false;
    }
    return engine.services().vibrator->vibrate(milliseconds);
}

HitEffects::HitEffects(platform::Behaviour& owner) : owner_(owner) {}

HitEffects::~HitEffects() {
    // The routines point into this object: none may outlive it.
    for (auto* handle : {&swing_, &tilt_, &punch_, &shake_}) {
        if (*handle) {
            owner_.stop_routine(*handle);
        }
    }
}

void HitEffects::configure(const nlohmann::json& fields) {
    if (!fields.is_object()) {
        return;
    }
    pickaxeIdleAngle = read_float(fields, "pickaxeIdleAngle", pickaxeIdleAngle);
    pickaxeHitAngle = read_float(fields, "pickaxeHitAngle", pickaxeHitAngle);
    pickaxeIdleOffset = read_vec2(fields, "pickaxeIdleOffset", pickaxeIdleOffset);
    pickaxeHitOffset = read_vec2(fields, "pickaxeHitOffset", pickaxeHitOffset);
    pickaxeSwingDuration = read_float(fields, "pickaxeSwingDuration", pickaxeSwingDuration);
    pickaxeReturnDuration = read_float(fields, "pickaxeReturnDuration", pickaxeReturnDuration);
    read_string(fields, "chargeBurstPrefab", chargeBurstPrefab);
    read_string(fields, "chargeBurstSmallPrefab", chargeBurstSmallPrefab);
    read_string(fields, "pickaxeRect", names_.pickaxe_rect);
    read_string(fields, "gemTransform", names_.gem_transform);
    read_string(fields, "shakeTarget", names_.shake_target);
    read_string(fields, "burstParent", names_.burst_parent);
}

// Overwrites all four pointers, so an object assigned by hand beforehand is lost unless its name
// was configured too. An unnamed object becomes null, which the triggers and PlayBurst take as a
// reason to do nothing.
void HitEffects::resolve() {
    const platform::Engine& engine = owner_.engine();
    const auto find = [&](const std::string& name) {
        return name.empty() ? nullptr : engine.find(name);
    };
    pickaxeRect = find(names_.pickaxe_rect);
    gemTransform = find(names_.gem_transform);
    shakeTarget = find(names_.shake_target);
    burstParent = find(names_.burst_parent);
    capture_shake_rest();
}

// Call this only while the target is at rest. In the middle of a shake it would record a displaced
// position, and later shakes would centre on it and return to it.
void HitEffects::capture_shake_rest() {
    if (shakeTarget != nullptr) {
        const auto& p = shakeTarget->transform().position;
        originalAnchoredPos = {p.x, p.y};
    }
}

bool HitEffects::Vibrate(std::int32_t milliseconds) {
    return game::Vibrate(owner_.engine(), milliseconds);
}

// The old run is stopped before the new one starts, so two routines of one kind do not write to
// the same transform. Nothing is put back here: the new routine sets its own starting pose. The
// punch and the shake leave their handles set when they finish, so the handle stopped here may
// belong to a run that has already ended.
void HitEffects::restart(platform::RoutineHandle& handle, platform::Routine routine) {
    if (handle) {
        owner_.stop_routine(handle);
    }
    handle = {};
    handle = owner_.start_routine(std::move(routine));
}

// --- the pickaxe swing -------------------------------------------------------------------------

void HitEffects::TriggerPickaxeHit(bool heavyHit) {
    if (pickaxeRect == nullptr) {
        return;
    }
    restart(swing_, PickaxeHitRoutine(heavyHit));
}

// Swings out, holds briefly at the impact, then swings back; with the default durations that is
// 0.09 + 0.015 + 0.12 = 0.225 s, plus frame rounding. Angles and positions are fixed when the
// swing begins, while the return duration is read only when the return leg starts.
platform::Routine HitEffects::PickaxeHitRoutine(bool heavyHit) {
    const float startAngle = pickaxeIdleAngle;
    // With the defaults, a normal hit ends at 100 degrees and (140, -50), a heavy one at 92
    // degrees and (132, -58).
    const float endAngle = heavyHit ? pickaxeHitAngle - kHeavyAngle : pickaxeHitAngle;
    const platform::Vec2 startPos = pickaxeBasePos + pickaxeIdleOffset;
    const platform::Vec2 endPos =
        pickaxeBasePos + pickaxeHitOffset + (heavyHit ? kHeavyOffset : platform::Vec2{});
    platform::GameObject& pickaxe = *pickaxeRect;

    co_await SwingLeg(pickaxe, startPos, endPos, startAngle, endAngle, pickaxeSwingDuration);
    // The leg stops before drawing its end pose, so the pose is set exactly here. With 0.05 s
    // frames and a 0.09 s leg, the last drawn frame is at 0.05 s, where the ease has reached only
    // about 0.91.
    set_anchored(pickaxe, endPos);
    pickaxe.transform().rotation = endAngle;
    co_await platform::WaitForSecondsRealtime{kImpactHold};

    co_await SwingLeg(pickaxe, endPos, startPos, endAngle, startAngle, pickaxeReturnDuration);
    set_anchored(pickaxe, startPos);
    pickaxe.transform().rotation = startAngle;
    // Marks the swing as over, which lets PickaxeIdleSway write the position again.
    swing_ = {};
}

// One leg of the swing: each frame the pickaxe goes where the ease puts it for the time so far.
platform::Routine HitEffects::SwingLeg(platform::GameObject& pickaxe, platform::Vec2 fromPos,
                                       platform::Vec2 toPos, float fromAngle, float toAngle,
                                       float duration) {
    float elapsed = 0.0f;
    // A duration of zero or less skips the loop, so the division below never sees zero; the caller
    // then sets the end pose at once.
    while (elapsed < duration) {
        const float e = std::clamp(EaseOutCubic(elapsed / duration), 0.0f, 1.0f);
        set_anchored(pickaxe, lerp(fromPos, toPos, e));
        pickaxe.transform().rotation = lerp(fromAngle, toAngle, e);
        elapsed += static_cast<float>(owner_.time().unscaled_delta_time());
        co_await platform::NextFrame{};
    }
}

bool HitEffects::pickaxe_swinging() const {
    // A set handle is not enough: a swing stopped through the owner never reaches the line that
    // clears swing_, so the scheduler is asked as well. Without that the idle sway would stay
    // blocked until another swing finished.
    return swing_ && owner_.engine().routines().is_running(swing_);
}

void HitEffects::PickaxeIdleSway(double unscaled_time) {
    if (pickaxeRect == nullptr || pickaxe_swinging()) {
        return;
    }
    // The bob is computed from absolute time around a fixed rest point, so it cannot drift. With
    // the default offset, y moves between -16 and -4, one full cycle taking about 2.5 s. The
    // rotation is left alone.
    const platform::Vec2 rest = pickaxeBasePos + pickaxeIdleOffset;
    const auto bob = static_cast<float>(kSwayHeight * std::sin(kSwaySpeed * unscaled_time));
    set_anchored(*pickaxeRect, {rest.x, rest.y + bob});
}

// --- the gem tilt and punch ----------------------------------------------------------------------

void HitEffects::TriggerGemHitTilt(float amount) {
    if (gemTransform == nullptr) {
        return;
    }
    if (tilt_) {
        owner_.stop_routine(tilt_);
        tilt_ = {};
    }
    // A tilt stopped halfway leaves the gem turned, so it is set upright before the next one
    // starts.
    gemTransform->transform().rotation = 0.0f;
    tilt_ = owner_.start_routine(GemTiltRoutine(amount));
}

platform::Routine HitEffects::GemTiltRoutine(float amount) {
    platform::GameObject& gem = *gemTransform;
    const float duration = kTiltDuration;
    float elapsed = 0.0f;
    // Drawn once per tilt, so the gem leans one way and comes back instead of jittering. An amount
    // of 6 gives a peak somewhere between -6 and 6 degrees.
    const float hit = owner_.engine().random().range(-amount, amount);
    while (elapsed < duration) {
        // Half a sine wave: 0 at the start, 1 at 0.04 s, and back toward 0 at 0.08 s.
        const auto w = static_cast<float>(
            std::clamp(std::sin(std::numbers::pi * elapsed / duration), 0.0, 1.0));
        gem.transform().rotation = blended_rotation(hit, w);
        elapsed += static_cast<float>(owner_.time().unscaled_delta_time());
        co_await platform::NextFrame{};
    }
    gem.transform().rotation = 0.0f;
    tilt_ = {};
}

void HitEffects::TriggerPunch(float strength) {
    // Unlike the others the punch has no switch of its own in the layout, but a gem is still
    // needed to punch.
    if (gemTransform == nullptr) {
        return;
    }
    restart(punch_, Punch(strength));
}

platform::Routine HitEffects::Punch(float strength) {
    platform::GameObject& gem = *gemTransform;
    const float duration = kPunchDuration;
    float elapsed = 0.0f;
    const platform::Vec3 from{1.0f, 1.0f, 1.0f};
    const platform::Vec3 to{strength, strength, strength};
    while (elapsed < duration) {
        const auto w = static_cast<float>(
            std::clamp(std::sin(std::numbers::pi * elapsed / duration), 0.0, 1.0));
        gem.transform().scale = from + (to - from) * w;
        elapsed += static_cast<float>(owner_.time().delta_time());
        co_await platform::NextFrame{};
    }
    gem.transform().scale = from;
}

// --- the shake -----------------------------------------------------------------------------------

void HitEffects::TriggerShake(float strength) {
    if (shakeTarget == nullptr) {
        return;
    }
    restart(shake_, ShakeUI(kShakeDuration, strength));
}

platform::Routine HitEffects::ShakeUI(float duration, float magnitude) {
    platform::GameObject& target = *shakeTarget;
    platform::Random& random = owner_.engine().random();
    float elapsed = 0.0f;
    while (elapsed < duration) {
        const float rx = random.range(-1.0f, 1.0f);
        const float ry = random.range(-1.0f, 1.0f);
        // Each offset is added to the stored rest position, not to the current one, so neither
        // successive frames nor restarted shakes add up. With rest (100, 50), magnitude 10 and
        // draws 0.5 and -1, the target goes to (105, 40).
        set_anchored(target, {originalAnchoredPos.x + rx * magnitude,
                              originalAnchoredPos.y + ry * magnitude});
        elapsed += static_cast<float>(owner_.time().unscaled_delta_time());
        co_await platform::NextFrame{};
    }
    // The last random offset would otherwise remain after the shake.
    set_anchored(target, originalAnchoredPos);
}

// --- the bursts ----------------------------------------------------------------------------------

void HitEffects::PlayChargeBurst() {
    PlayBurst(chargeBurstPrefab);
}

void HitEffects::PlayChargeBurstSmall() {
    PlayBurst(chargeBurstSmallPrefab);
}

void HitEffects::PlayBurst(const std::string& prefab) {
    if (prefab.empty() || burstParent == nullptr) {
        return;
    }
    platform::GameObject* burst = owner_.engine().instantiate(prefab, burstParent);
    if (burst == nullptr) {
        return;  // the engine has logged the missing template
    }
    burst->transform().position = {0.0f, 0.0f, 0.0f};
    burst->transform().scale = {1.0f, 1.0f, 1.0f};
    // A template without a system still goes, after the grace time alone.
    float lifetime = kBurstGrace;
    // Only the first particle system found is played and counted. A duration of 1 s and a longest
    // particle life of 0.5 s give 0.2 + 1 + 0.5 = 1.7 s.
    if (auto* system = burst->get_component_in_children<platform::ParticleSystem>()) {
        system->play();
        lifetime += system->duration + system->start_lifetime_max;
    }
    // The countdown runs on the burst itself, so destroying this object, which stops its own four
    // routines, does not cancel it.
    burst->add_component<TimedRemoval>().remove_after(lifetime);
}

}  // namespace game
