/*
 * Steps a small scene frame by frame and reads its transforms back to pin down how pickaxe, gem,
 * canvas, particle bursts and vibrator answer a hit. Each fixture test gets its own scene with
 * effects built on it, triggers an effect, and lets later frames advance the routine it started.
 * Poses are then compared at chosen times, with frames of 1/60 s by default, or of a given length
 * where a halfway point has to fall on a frame. The engine's count of running routines tells
 * whether a new trigger replaced the old one or ran beside it.
 */
#include "game/effects/HitEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "EffectsScene.h"
#include "platform/Services.h"
#include "platform/device/Vibrator.h"
#include "platform/engine/Components.h"

namespace game {
namespace {

using testing::EffectsScene;

// The parts of a transform that the swing moves: position in the plane and rotation. Depth and
// scale are left out.
struct Pose {
    float x;
    float y;
    float angle;
};

// Returns a copy, so a pose taken now can still be compared after later frames have moved the
// object.
Pose pose_of(const platform::GameObject& object) {
    const auto& t = object.transform();
    return {t.position.x, t.position.y, t.rotation};
}

// Uses EXPECT rather than ASSERT, so one failing call reports all three components, each labelled
// with the moment it belongs to.
void expect_pose(const Pose& actual, const Pose& expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.angle, expected.angle) << what;
}

// A heavy hit lands 8 further down on all three values than a light one: 140 becomes 132, -50
// becomes -58 and 100 becomes 92.
constexpr Pose kRest{200.0f, -10.0f, 25.0f};
constexpr Pose kLightImpact{140.0f, -50.0f, 100.0f};
constexpr Pose kHeavyImpact{132.0f, -58.0f, 92.0f};

// The expected values follow 1 - (1 - t)^3: at t = 0.5 that is 1 - 0.125 = 0.875, and at 0.25 it
// is 1 - 0.421875 = 0.578125.
TEST(EaseOutCubic, StartsFastAndLandsSoftly) {
    const struct {
        float t;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.875f}, {0.25f, 0.578125f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(EaseOutCubic(c.t), c.expected) << "t = " << c.t;
    }
}

class HitEffectsTest : public ::testing::Test {
  protected:
    // Must stay declared before the effects: their initializer uses the scene, and members are
    // destroyed in reverse order, so the effects go while the scene still exists.
    EffectsScene scene;
    std::unique_ptr<HitEffects> effects = scene.make_effects();

    // Runs frames until the swing ends (or a second has gone), recording the pickaxe each frame.
    std::vector<Pose> run_swing() {
        // The pose before any frame comes first, so index i holds the pose after i frames, and
        // size() - 1 is the number of frames run.
        std::vector<Pose> poses{pose_of(*scene.pickaxe)};
        for (int i = 0; i < 60 && effects->pickaxe_swinging(); ++i) {
            scene.frame();
            poses.push_back(pose_of(*scene.pickaxe));
        }
        return poses;
    }
};

// --- the pickaxe swing ---------------------------------------------------------------------------

TEST_F(HitEffectsTest, SwingGoesFromRestToImpactAndBackAlongOneLine) {
    const struct {
        bool heavy;
        Pose impact;
    } cases[] = {{false, kLightImpact}, {true, kHeavyImpact}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heavy ? "heavy" : "light");
        // The second case reuses the same effects, so it also depends on the first swing having
        // returned fully to rest.
        effects->TriggerPickaxeHit(c.heavy);
        ASSERT_TRUE(effects->pickaxe_swinging());
        const std::vector<Pose> poses = run_swing();

        expect_pose(poses.front(), kRest, "first frame of the swing");
        expect_pose(poses.back(), kRest, "after the return");
        EXPECT_FALSE(effects->pickaxe_swinging());

        // The impact is reached when the swing time has run out: the first frame at or after
        // 0.09 s (the sixth at 60 frames a second), never before.
        const int impact_frame = static_cast<int>(std::ceil(0.09 / EffectsScene::kFrame));
        // At 60 frames a second 0.09 s is 5.4 frames, rounded up to 6. The assertion guards the
        // indexing below against a swing that ended early.
        ASSERT_GT(poses.size(), static_cast<std::size_t>(impact_frame));
        expect_pose(poses[static_cast<std::size_t>(impact_frame)], c.impact, "impact");
        EXPECT_NE(poses[static_cast<std::size_t>(impact_frame) - 1].x, c.impact.x);

        // Swing, hold and return take 0.09 + 0.015 + 0.12 s, rounded up to whole frames.
        const double total = static_cast<double>(poses.size() - 1) * EffectsScene::kFrame;
        // 0.225 s is 13.5 frames, so the swing needs at least 14. The upper bound leaves room for
        // one more, as each phase may round up to a frame of its own.
        EXPECT_GE(total, 0.225);
        EXPECT_LE(total, 0.225 + 2 * EffectsScene::kFrame);

        // Every pose lies on the straight line between rest and impact, and the angle has gone
        // just as far along as the position.
        for (const Pose& p : poses) {
            // Maps rest to 0 and impact to 1 on each component. For a light hit, x = 170 gives -30
            // / -60 = 0.5, so y has to be -30 and the angle 62.5 at that same moment.
            const float along_x = (p.x - kRest.x) / (c.impact.x - kRest.x);
            const float along_y = (p.y - kRest.y) / (c.impact.y - kRest.y);
            const float along_angle = (p.angle - kRest.angle) / (c.impact.angle - kRest.angle);
            EXPECT_NEAR(along_x, along_y, 1e-4);
            EXPECT_NEAR(along_x, along_angle, 1e-4);
            EXPECT_GE(along_x, -1e-6);
            EXPECT_LE(along_x, 1.0f + 1e-6f);
        }
    }
}

// Restarting in mid-swing has to drop the old routine and begin again from rest, whichever
// strength comes second.
TEST_F(HitEffectsTest, SecondSwingReplacesTheFirst) {
    const struct {
        bool second_heavy;
        Pose impact;
    } cases[] = {{false, kLightImpact}, {true, kHeavyImpact}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_heavy ? "light, then heavy" : "two light taps");
        effects->TriggerPickaxeHit(false);
        scene.frames(3);  // 0.05 s: the first swing is under way
        ASSERT_NE(pose_of(*scene.pickaxe).x, kRest.x);

        effects->TriggerPickaxeHit(c.second_heavy);
        // Checked with no frame in between: the trigger itself puts the pickaxe back at rest,
        // instead of leaving that to the routine's next step.
        expect_pose(pose_of(*scene.pickaxe), kRest, "the new swing starts at rest");
        EXPECT_EQ(scene.engine().routines().running_count(), 1u);

        const std::vector<Pose> poses = run_swing();
        bool reached_impact = false;
        for (const Pose& p : poses) {
            // Compares exactly, so the swing has to land on the impact values themselves; a pose
            // that only comes close does not count.
            reached_impact = reached_impact ||
                             (p.x == c.impact.x && p.y == c.impact.y && p.angle == c.impact.angle);
        }
        EXPECT_TRUE(reached_impact);
        // The whole of the new swing runs: the old one does not cut it short.
        EXPECT_GE(static_cast<double>(poses.size() - 1) * EffectsScene::kFrame, 0.225);
        expect_pose(poses.back(), kRest, "after the return");
    }
}

TEST_F(HitEffectsTest, LayoutValuesAndNamesReplaceTheStartValues) {
    // A second object on the same host, set up from JSON, so the fixture's own effects keep their
    // start values.
    auto configured = std::make_unique<HitEffects>(*scene.host);
    configured->configure(nlohmann::json{{"pickaxeIdleAngle", 10},
                                         {"pickaxeHitAngle", 70},
                                         {"pickaxeIdleOffset", {100, 20}},
                                         {"pickaxeHitOffset", {60, -30}},
                                         {"pickaxeSwingDuration", 0.04},
                                         {"pickaxeRect", "pickaxe"},
                                         {"gemTransform", "Gem"},
                                         {"shakeTarget", "Canvas_Gem"},
                                         {"burstParent", "BurstParent"},
                                         {"chargeBurstPrefab", "Prefabs/ChargeBurst"}});
    // Turns the configured names into scene objects. The shake target's position, (12, -7), is
    // recorded here as the point a shake returns to.
    configured->resolve();
    EXPECT_EQ(configured->pickaxeRect, scene.pickaxe);
    EXPECT_EQ(configured->gemTransform, scene.gem);
    EXPECT_EQ(configured->shakeTarget, scene.canvas_gem);
    EXPECT_EQ(configured->burstParent, scene.burst_parent);
    EXPECT_FLOAT_EQ(configured->originalAnchoredPos.x, 12.0f);
    EXPECT_FLOAT_EQ(configured->originalAnchoredPos.y, -7.0f);
    EXPECT_EQ(configured->chargeBurstPrefab, "Prefabs/ChargeBurst");
    // The JSON has no key for the small burst, so its template name stays empty.
    EXPECT_TRUE(configured->chargeBurstSmallPrefab.empty());

    configured->TriggerPickaxeHit(true);
    expect_pose(pose_of(*scene.pickaxe), {100.0f, 20.0f, 10.0f}, "rest from the layout");
    // The third frame also falls before 0.04 + 0.015 = 0.055 s, the end of the hold, so the
    // pickaxe is still at its impact pose.
    scene.frames(3);  // 0.05 s: past the 0.04 s of this swing
    // The heavy offset of 8 applies to configured values too: 60 - 8 = 52, -30 - 8 = -38 and 70 -
    // 8 = 62.
    expect_pose(pose_of(*scene.pickaxe), {52.0f, -38.0f, 62.0f}, "heavy impact from the layout");
    // No return duration was configured, so the start value remains.
    EXPECT_FLOAT_EQ(configured->pickaxeReturnDuration, 0.12f);
}

TEST_F(HitEffectsTest, IdleSwayBobsAtRestOnlyWhileNoSwingRuns) {
    // The sway is a function of the time passed in, not of frames: y = -10 + 6 * sin(2.5 * t). At
    // t = 0.2 the sine's argument is 0.5, and at t = 3 it is 7.5.
    const struct {
        double t;
        float y;
    } cases[] = {{0.0, -10.0f},
                 {0.2, -10.0f + 6.0f * std::sin(0.5f)},
                 {3.0, -10.0f + 6.0f * std::sin(7.5f)}};
    for (const auto& c : cases) {
        effects->PickaxeIdleSway(c.t);
        EXPECT_FLOAT_EQ(scene.pickaxe->transform().position.x, 200.0f) << c.t;
        EXPECT_NEAR(scene.pickaxe->transform().position.y, c.y, 1e-4) << c.t;
    }
    effects->TriggerPickaxeHit(false);
    scene.frames(2);
    const Pose swinging = pose_of(*scene.pickaxe);
    // Without a swing this call would set y to -10 + 6 * sin(0.5), so an unchanged pose shows that
    // it did nothing.
    effects->PickaxeIdleSway(0.2);
    expect_pose(pose_of(*scene.pickaxe), swinging, "the sway waits for the swing");

    // A swing cut off with the rest of the controller's routines lets the sway take over again.
    scene.host->stop_all_routines();
    // The routines were stopped through the host, not through the effects, so the swinging state
    // has to follow the routine itself; a flag cleared only at the end of a swing would block the
    // sway for good.
    EXPECT_FALSE(effects->pickaxe_swinging());
    effects->PickaxeIdleSway(0.0);
    // The sway writes the position only, so the angle stays where the interrupted swing left it.
    expect_pose(pose_of(*scene.pickaxe), {200.0f, -10.0f, swinging.angle}, "swaying again");
}

// --- the gem tilt and punch
// ------------------------------------------------------------------------

TEST_F(HitEffectsTest, TiltLeansOutAndBackWithinItsAmount) {
    for (const float amount : {4.0f, 15.0f}) {
        // The lean varies from tap to tap, so the bounds are checked over several draws for each
        // amount.
        for (int tap = 0; tap < 12; ++tap) {
            SCOPED_TRACE(::testing::Message() << "amount " << amount << ", tap " << tap);
            scene.frame(0.02);                        // the frame the tap lands in lasted 0.02 s
            scene.gem->transform().rotation = 33.0f;  // whatever was left: the tilt starts upright
            effects->TriggerGemHitTilt(amount);
            EXPECT_FLOAT_EQ(scene.gem->transform().rotation, 0.0f);
            // 50 frames a second: frame 2 is at half time, where the lean is largest.
            std::vector<float> angles;
            for (int i = 0; i < 5; ++i) {
                scene.frame(0.02);
                angles.push_back(scene.gem->transform().rotation);
            }
            for (const float a : angles) {
                EXPECT_LE(std::abs(a), amount + 1e-4f);
            }
            // Samples 0, 1 and 2 lie at 0.02, 0.04 and 0.06 s of a 0.08 s tilt. The outer two are
            // equally far from the middle, so they must match in size, while their sign depends on
            // the draw.
            EXPECT_GE(std::abs(angles[1]), std::abs(angles[0]));
            EXPECT_GE(std::abs(angles[1]), std::abs(angles[2]));
            EXPECT_NEAR(std::abs(angles[0]), std::abs(angles[2]), 1e-3);
            EXPECT_FLOAT_EQ(angles.back(), 0.0f) << "upright again after 0.08 s";
        }
    }
}

TEST_F(HitEffectsTest, TiltsDrawBothWays) {
    bool left = false;
    bool right = false;
    for (int tap = 0; tap < 40; ++tap) {
        effects->TriggerGemHitTilt(4.0f);
        // Two frames of 0.02 s reach half time, where the lean is largest and its sign easiest to
        // read. The next tap then replaces the unfinished tilt.
        scene.frames(2, 0.02);
        left = left || scene.gem->transform().rotation < 0.0f;
        right = right || scene.gem->transform().rotation > 0.0f;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST_F(HitEffectsTest, PunchPeaksAtHalfTimeAndRunsOnGameTime) {
    scene.frame(0.02);  // the frame the tap lands in lasted 0.02 s
    effects->TriggerPunch(1.1f);
    // Index 0 is the scale before any frame and index i the scale after i * 0.02 s. The punch
    // lasts 0.12 s, so its peak is index 3, and the seventh frame lies past its end.
    std::vector<float> scales{scene.gem->transform().scale.x};
    for (int i = 0; i < 7; ++i) {
        scene.frame(0.02);
        scales.push_back(scene.gem->transform().scale.x);
        // The punch scales all axes alike, so the three values have to be identical, not just
        // close.
        EXPECT_EQ(scene.gem->transform().scale.x, scene.gem->transform().scale.y);
        EXPECT_EQ(scene.gem->transform().scale.x, scene.gem->transform().scale.z);
    }
    EXPECT_FLOAT_EQ(scales[0], 1.0f);
    EXPECT_NEAR(scales[3], 1.1f, 1e-5) << "the peak, 0.06 s in";
    for (const float s : scales) {
        EXPECT_LE(s, 1.1f + 1e-5f);
        EXPECT_GE(s, 1.0f);
    }
    EXPECT_FLOAT_EQ(scales.back(), 1.0f) << "back to 1 after 0.12 s";

    // With the game paused the punch stands still, and goes on when the game does.
    effects->TriggerPunch(1.1f);
    scene.frame(0.02);
    // Zero time scale stops game time while frames keep coming, which separates an effect driven
    // by game time from one that counts frames or real time.
    scene.engine().time().time_scale = 0.0;
    scene.frame(0.02);
    const float frozen = scene.gem->transform().scale.x;
    // Shows that the pause caught the punch partway; a scale already back at 1 would stand still
    // as well and prove nothing.
    EXPECT_GT(frozen, 1.0f);
    for (int i = 0; i < 20; ++i) {
        scene.frame(0.02);
        EXPECT_FLOAT_EQ(scene.gem->transform().scale.x, frozen);
    }
    scene.engine().time().time_scale = 1.0;
    scene.frames(7, 0.02);
    EXPECT_FLOAT_EQ(scene.gem->transform().scale.x, 1.0f);
}

// --- the shake -----------------------------------------------------------------------------------

TEST_F(HitEffectsTest, ShakeDisplacesEachAxisWithinItsStrengthAndComesBackToRest) {
    // The second strength starts where the first shake ended, so an offset left behind would show
    // up in its checks.
    for (const float strength : {8.0f, 4.0f}) {
        SCOPED_TRACE(strength);
        effects->TriggerShake(strength);
        bool moved_apart = false;  // x and y are drawn independently
        for (int i = 0; i < 4; ++i) {
            const auto& p = scene.canvas_gem->transform().position;
            // Displacement is measured from the canvas's rest position (12, -7), hence the plus
            // sign for y.
            const float dx = p.x - 12.0f;
            const float dy = p.y + 7.0f;
            EXPECT_LE(std::abs(dx), strength);
            EXPECT_LE(std::abs(dy), strength);
            EXPECT_FLOAT_EQ(p.z, 3.0f);
            // One sample with differing offsets is enough; had both axes shared one draw, dx and
            // dy would agree in every sample.
            moved_apart = moved_apart || std::abs(dx - dy) > 1e-3f;
            scene.frame();
        }
        EXPECT_TRUE(moved_apart);
        scene.frame();  // 0.083 s: past the 0.08 s of the shake
        EXPECT_FLOAT_EQ(scene.canvas_gem->transform().position.x, 12.0f);
        EXPECT_FLOAT_EQ(scene.canvas_gem->transform().position.y, -7.0f);
    }
}

TEST_F(HitEffectsTest, EachKindRunsOnceHoweverFastTheTaps) {
    for (int tap = 0; tap < 5; ++tap) {
        effects->TriggerPickaxeHit(tap % 2 == 0);
        effects->TriggerGemHitTilt(4.0f);
        effects->TriggerPunch(1.01f);
        effects->TriggerShake(4.0f);
        // One routine for each of the four kinds. If triggers added instead of replacing, the
        // second tap would already exceed this, because none of the effects ends within a single
        // frame.
        EXPECT_EQ(scene.engine().routines().running_count(), 4u);
        scene.frame();
    }
    // Half a second, well past the 0.225 s of the swing, the longest of the four.
    scene.frames(30);
    EXPECT_EQ(scene.engine().routines().running_count(), 0u);
    expect_pose(pose_of(*scene.pickaxe), kRest, "at rest");
    EXPECT_FLOAT_EQ(scene.gem->transform().rotation, 0.0f);
    EXPECT_FLOAT_EQ(scene.gem->transform().scale.x, 1.0f);
    EXPECT_FLOAT_EQ(scene.canvas_gem->transform().position.x, 12.0f);
}

// Neither configured nor resolved, so this object has no scene objects to work on. Both templates
// are named, which leaves the missing parent as the reason that no burst appears.
TEST_F(HitEffectsTest, MissingSceneObjectsTurnTheirEffectOff) {
    HitEffects bare(*scene.host);
    bare.chargeBurstPrefab = std::string{HitEffects::kChargeBurstTemplate};
    bare.chargeBurstSmallPrefab = std::string{HitEffects::kChargeBurstSmallTemplate};
    const std::function<void()> triggers[] = {
        [&] { bare.TriggerPickaxeHit(true); }, [&] { bare.TriggerGemHitTilt(4.0f); },
        [&] { bare.TriggerPunch(1.1f); },      [&] { bare.TriggerShake(8.0f); },
        [&] { bare.PlayChargeBurst(); },       [&] { bare.PlayChargeBurstSmall(); },
    };
    for (const auto& trigger : triggers) {
        trigger();
        scene.frame();
    }
    EXPECT_EQ(scene.engine().routines().running_count(), 0u);
    EXPECT_FALSE(bare.pickaxe_swinging());
    EXPECT_TRUE(scene.burst_parent->children().empty());

    // A parent without templates makes no bursts either.
    effects->chargeBurstPrefab.clear();
    effects->chargeBurstSmallPrefab = "Prefabs/NoSuchBurst";
    effects->PlayChargeBurst();
    effects->PlayChargeBurstSmall();
    EXPECT_TRUE(scene.burst_parent->children().empty());
}

TEST_F(HitEffectsTest, DestroyingTheEffectsStopsTheirRoutines) {
    effects->TriggerPickaxeHit(false);
    effects->TriggerShake(8.0f);
    // Destroyed while two routines are in progress. The host and engine outlive the effects, so
    // the destructor has to stop the routines itself.
    effects.reset();
    EXPECT_EQ(scene.engine().routines().running_count(), 0u);
    scene.frames(3);  // nothing left to touch the freed effects
}

// --- the bursts ----------------------------------------------------------------------------------

TEST_F(HitEffectsTest, BurstPlaysAtTheParentAndGoesAfterItsSystemsLife) {
    // The removal comes on the first frame at or after the burst's lifetime.
    constexpr double kStep = 1.0 / 64.0;
    // A step of 1/64 s is exact in binary, so elapsed time adds up without rounding. The lifetimes
    // are 1.7 s, reached on frame 109, and 0.75 s, which is 48 frames.
    const struct {
        void (HitEffects::*play)();
        const char* name;
        double lifetime;  // main duration + longest start lifetime + 0.2
    } cases[] = {{&HitEffects::PlayChargeBurst, "ChargeBurst", 1.0 + 0.5 + 0.2},
                 {&HitEffects::PlayChargeBurstSmall, "ChargeBurstSmall", 0.3 + 0.25 + 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*effects).*c.play)();
        ASSERT_EQ(scene.burst_parent->children().size(), 1u);
        // This reference and the system pointer below are valid only until the loop further down,
        // which runs until the burst is removed.
        const platform::GameObject& burst = *scene.burst_parent->children().front();
        EXPECT_EQ(burst.name(), c.name);
        EXPECT_EQ(burst.transform().position, (platform::Vec3{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(burst.transform().scale, (platform::Vec3{1.0f, 1.0f, 1.0f}));
        const auto* system = burst.get_component<platform::ParticleSystem>();
        ASSERT_NE(system, nullptr);
        EXPECT_TRUE(system->is_playing());

        const double started = scene.engine().time().time();
        int frames = 0;
        // The cap of 400 frames, 6.25 s, ends the loop even if the burst is never removed.
        while (!scene.burst_parent->children().empty() && frames < 400) {
            scene.frame(kStep);
            ++frames;
        }
        const double removed_after = scene.engine().time().time() - started;
        EXPECT_GE(removed_after, c.lifetime - 1e-6);
        EXPECT_LT(removed_after, c.lifetime + kStep + 1e-6);
    }
}

// Unlike the other effects, a new burst does not replace the one before it. 120 frames are 2 s,
// past the 1.7 s lifetime.
TEST_F(HitEffectsTest, FourBurstsLiveSideBySide) {
    for (int i = 0; i < 4; ++i) {
        effects->PlayChargeBurst();
    }
    EXPECT_EQ(scene.burst_parent->children().size(), 4u);
    scene.frames(120);
    EXPECT_TRUE(scene.burst_parent->children().empty());
}

// --- the vibration -------------------------------------------------------------------------------

TEST_F(HitEffectsTest, VibrateAsksTheDevicesVibratorWhenThereIsOne) {
    EXPECT_FALSE(Vibrate(scene.engine(), 30)) << "no platform services";

    platform::Services services;
    scene.engine().set_services(services);
    EXPECT_FALSE(effects->Vibrate(30)) << "no vibrator";

    platform::device::RecordingVibrator vibrator;
    // Set after the services were handed to the engine, yet the calls below reach it, so the
    // engine refers to this object rather than to a copy.
    services.vibrator = &vibrator;
    const struct {
        std::int32_t milliseconds;
        bool accepted;
        // The recorder's state expected after the call. The refused 0 ms request must not reach
        // it, so the last value stays 90 and the count 2.
        std::int32_t last;
        int count;
    } cases[] = {{30, true, 30, 1}, {90, true, 90, 2}, {0, false, 90, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(effects->Vibrate(c.milliseconds), c.accepted) << c.milliseconds;
        EXPECT_EQ(vibrator.last_milliseconds(), c.last);
        EXPECT_EQ(vibrator.count(), c.count);
    }
}

}  // namespace
}  // namespace game
