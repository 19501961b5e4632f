/*
 * Shows reward labels, tap amounts and a hammer mark in a miniature scene on a manual clock, then
 * checks where they land, how they fade and rise, and when they go. The tests step frames and read
 * the component's own currentTime to know how far it has got. A frame works from the clock value
 * it starts with: alpha at 1.0 s is the one for 0.8 s when frames last 0.2 s, and removal comes on
 * the frame after the lifetime is reached.
 */
#include "game/effects/FloatingNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EffectsScene.h"
#include "game/effects/HammerHit.h"
#include "platform/engine/Components.h"

namespace game {
namespace {

using testing::EffectsScene;

// Rounds to the nearest byte instead of cutting off: 0.12 gives 30.6, so 31.
std::uint8_t alpha_for(float a) {
    return static_cast<std::uint8_t>(std::lround(a * 255.0f));
}

class FloatingNumberTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture per test, so a test may destroy canvases or change the time
    // scale without touching the next one.
    EffectsScene scene;

    // Steps frames of `step` seconds until the number's own clock has reached `until` (or it is
    // gone), checking that nothing else removes it on the way.
    void run_until(const FloatingNumber& number, float until, double step) {
        // The number is read through a reference on every pass, so `until` must not lie beyond its
        // lifetime. With 2.5 the loop stops on the frame that reaches 2.5, one before the removal.
        // The limit of 1000 frames ends the loop if the clock stands still.
        for (int i = 0; i < 1000 && number.currentTime < until; ++i) {
            scene.frame(step);
        }
    }
};

TEST_F(FloatingNumberTest, RewardLabelStandsAtTheCentreOfTheMainPanel) {
    platform::GameObject* particle = ShowRewardParticle(scene.engine(), "+8");
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->parent(), scene.canvas_main);
    // Relative to the parent: Canvas_Main itself stands at y 100.
    EXPECT_EQ(particle->transform().position, (platform::Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(particle->transform().scale, (platform::Vec3{1.0f, 1.0f, 1.0f}));
    ASSERT_NE(particle->get_component_in_children<platform::Text>(), nullptr);
    EXPECT_EQ(particle->get_component_in_children<platform::Text>()->text, "+8");
    EXPECT_NE(particle->get_component<ParticleMove>(), nullptr) << "the reward label fades";
}

TEST_F(FloatingNumberTest, TapAmountLandsAroundTheGem) {
    // The place is checked against a range, so twenty labels are tried, not one.
    for (int i = 0; i < 20; ++i) {
        platform::GameObject* particle = ShowTapParticle(scene.engine(), "1,234");
        ASSERT_NE(particle, nullptr);
        EXPECT_EQ(particle->parent(), scene.the_gem);
        const auto& p = particle->transform().position;
        EXPECT_LE(std::abs(p.x), 250.0f);
        EXPECT_LE(std::abs(p.y), 150.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(particle->get_component_in_children<platform::Text>()->text, "1,234");
        EXPECT_NE(particle->get_component<ParticleMove1>(), nullptr);
    }
}

TEST_F(FloatingNumberTest, NothingAppearsWithoutItsParent) {
    scene.engine().destroy(*scene.canvas_main);  // takes the gem with it
    scene.frame();
    EXPECT_EQ(ShowRewardParticle(scene.engine(), "+2"), nullptr);
    EXPECT_EQ(ShowTapParticle(scene.engine(), "5"), nullptr);
    // A label made without a parent would be a root, which the null results above would not
    // reveal.
    for (const auto* root : scene.engine().roots()) {
        EXPECT_EQ(root->get_component_in_children<FloatingNumber>(), nullptr) << root->name();
    }
}

TEST_F(FloatingNumberTest, FadingNumberIsOpaqueThenDropsToTwoThirdsAndFades) {
    platform::GameObject* particle = ShowRewardParticle(scene.engine(), "+4");
    ASSERT_NE(particle, nullptr);
    auto& number = *particle->get_component<ParticleMove>();
    auto& text = *particle->get_component_in_children<platform::Text>();
    auto& image = *particle->get_component<platform::Image>();
    const platform::Color text_colour = text.color;

    // Frames of 0.2 s put the number's clock on 0.8 s exactly.
    const struct {
        float time;      // the number's clock after the frame
        float faded_at;  // the clock its alpha was taken at; 0 = still opaque
    } frames[] = {{0.2f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.0f}, {0.8f, 0.0f},
                  {1.0f, 0.8f}, {1.2f, 1.0f}, {1.4f, 1.2f}, {2.4f, 2.2f}};
    // The rows share one running label, so their times must ascend; the last row steps five
    // frames, from 1.4 to 2.4.
    for (const auto& f : frames) {
        run_until(number, f.time, 0.2);
        SCOPED_TRACE(f.time);
        ASSERT_NEAR(number.currentTime, f.time, 1e-5);
        // For the row at 1.0 s: 1 - 0.8 / 2.5 = 0.68, times 255 is 173.4, so 173.
        const std::uint8_t expected =
            f.faded_at == 0.0f ? std::uint8_t{255} : alpha_for(1.0f - f.faded_at / 2.5f);
        EXPECT_EQ(text.color.a, expected);
        EXPECT_EQ(image.color.a, expected);
        EXPECT_EQ(text.color.r, text_colour.r);
        EXPECT_EQ(text.color.g, text_colour.g);
        EXPECT_EQ(text.color.b, text_colour.b);
        // Until the fade begins, the image is checked for its alpha alone.
        if (f.faded_at != 0.0f) {
            EXPECT_EQ(image.color.r, text_colour.r) << "the image takes the text's colour";
            EXPECT_EQ(image.color.g, text_colour.g);
            EXPECT_EQ(image.color.b, text_colour.b);
        }
    }
    EXPECT_EQ(alpha_for(0.68f), alpha_for(1.0f - 0.8f / 2.5f));
}

TEST_F(FloatingNumberTest, NumbersRiseOneUnitASecondAndGoAtTwoAndAHalfSeconds) {
    // Frames of 1/64 s add up exactly, so the clocks land on 2.5 s.
    constexpr double kStep = 1.0 / 64.0;
    const struct {
        const char* kind;
        std::function<platform::GameObject*()> show;
        bool fades;
    } cases[] = {
        {"reward", [&] { return ShowRewardParticle(scene.engine(), "+2"); }, true},
        {"tap", [&] { return ShowTapParticle(scene.engine(), "12"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        platform::GameObject* particle = c.show();
        ASSERT_NE(particle, nullptr);
        platform::GameObject* parent = particle->parent();
        // Counted with the label included. The parent is kept because the label's pointer and
        // references must not be used after its removal.
        const std::size_t with_it = parent->children().size();
        const platform::Vec3 start = world_position(*particle);
        auto& number = *particle->get_component<FloatingNumber>();
        const auto& text = *particle->get_component_in_children<platform::Text>();

        // 2.5 s is 160 frames of 1/64 s, exact in binary, which is why the clock can be compared
        // with ASSERT_EQ.
        run_until(number, 2.5f, kStep);
        ASSERT_EQ(number.currentTime, 2.5f);
        ASSERT_EQ(parent->children().size(), with_it) << "still there at 2.5 s";
        const platform::Vec3 now = world_position(*particle);
        // Straight up, 2.5 units (float rounding of the placements aside).
        EXPECT_NEAR(now.x, start.x, 1e-3);
        EXPECT_NEAR(now.y, start.y + 2.5f, 1e-3);
        EXPECT_NEAR(now.z, start.z, 1e-3);
        // The fading label's alpha was taken one frame earlier, at 2.484375 s: 0.00625 times 255
        // is 1.59, so 2. The tap amount stays opaque.
        EXPECT_EQ(text.color.a, c.fades ? alpha_for(1.0f - (2.5f - 1.0f / 64) / 2.5f) : 255);

        scene.frame(kStep);
        EXPECT_EQ(parent->children().size(), with_it - 1) << "removed once its clock reached 2.5 s";
    }
}

TEST_F(FloatingNumberTest, RiseStopsExactlyOnItsTarget) {
    platform::GameObject* particle = ShowRewardParticle(scene.engine(), "+2");
    ASSERT_NE(particle, nullptr);
    auto& number = *particle->get_component<FloatingNumber>();
    // Outlasts the 20 s run below; with the usual 2.5 s the label would be gone before its rise
    // ended.
    number.endDuration = 30.0f;
    scene.frame(0.3);  // the start step takes the target
    const platform::Vec3 target = number.targetPosition;
    EXPECT_FLOAT_EQ(target.y, world_position(*scene.canvas_main).y + FloatingNumber::kRise);
    run_until(number, 20.0f, 0.3);
    const platform::Vec3 end = world_position(*particle);
    EXPECT_NEAR(end.x, target.x, 1e-4);
    EXPECT_NEAR(end.y, target.y, 1e-4);
    EXPECT_NEAR(end.z, target.z, 1e-4);
    // An exact comparison: a further frame may neither overshoot nor swing back.
    scene.frame(0.3);
    EXPECT_EQ(world_position(*particle), end) << "it stays on the target";
}

TEST_F(FloatingNumberTest, HammerHitGoesAfterOneAndAHalfSecondsOfGameTime) {
    platform::GameObject& mark = scene.engine().create_object("hit_mark", scene.the_gem);
    auto& hit = mark.add_component<HammerHit>();
    constexpr double kStep = 1.0 / 64.0;

    scene.engine().time().time_scale = 0.0;
    // 200 frames are 3.125 s, over twice the mark's 1.5 s, so a clock that ignored the time scale
    // would show up here.
    scene.frames(200, kStep);
    EXPECT_EQ(hit.currentTime, 0.0f) << "a paused game keeps it";
    scene.engine().time().time_scale = 1.0;

    for (int i = 0; i < 200 && hit.currentTime < hit.endDuration; ++i) {
        scene.frame(kStep);
    }
    // 96 frames of 1/64 s, again exact. The mark is looked up by name from here on, since `hit`
    // dangles once it is removed.
    ASSERT_EQ(hit.currentTime, 1.5f);
    EXPECT_NE(scene.the_gem->find_child("hit_mark"), nullptr);
    scene.frame(kStep);
    EXPECT_EQ(scene.the_gem->find_child("hit_mark"), nullptr);
}

}  // namespace
}  // namespace game
