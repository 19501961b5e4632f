// When behaviours hear their hooks: creation, start, fixed steps, updates, focus and pause, queued
// work from other threads, and destruction at the end of the frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Used where the number of calls matters and their order among other entries does not.
long count_of(const HookLog& log, const std::string& entry) {
    return std::count(log.begin(), log.end(), entry);
}

TEST(Lifecycle, AwakeOnCreationStartOnceBeforeTheFirstUpdateThenFixedStepsBeforeUpdates) {
    EngineWorld world;
    world.add_recorder("A");
    // Awake comes with the creation, before any frame.
    EXPECT_THAT(world.take_log(), ElementsAre("A.awake"));

    world.frame();  // the first frame has no elapsed time: no fixed step yet
    EXPECT_THAT(world.take_log(), ElementsAre("A.start", "A.update"));

    // A fixed step is 0.02 long, so this frame holds exactly one. Start has already run and is not
    // repeated.
    world.frame(0.02);
    EXPECT_THAT(world.take_log(), ElementsAre("A.fixed", "A.update"));

    world.frame(0.05);  // 0.07 elapsed: two more fixed steps fit, 0.01 is carried over
    EXPECT_THAT(world.take_log(), ElementsAre("A.fixed", "A.fixed", "A.update"));

    // The 0.01 carried over and this 0.01 make up one more step.
    world.frame(0.01);
    EXPECT_THAT(world.take_log(), ElementsAre("A.fixed", "A.update"));
}

TEST(Lifecycle, StartRunsBeforeTheFirstFixedStepWhenOneComesFirst) {
    EngineWorld world;
    // Uses up the first frame, which has no elapsed time, so that the recorder's own first frame
    // can hold a fixed step.
    world.frame();
    world.add_recorder("Late");
    world.take_log();
    world.frame(0.02);
    EXPECT_THAT(world.take_log(), ElementsAre("Late.start", "Late.fixed", "Late.update"));
}

TEST(Lifecycle, FixedStepsFollowElapsedGameTime) {
    struct Case {
        const char* name;
        double time_scale;
        double advance;
        long fixed_steps;
        double game_time;
    };
    // The steps are the scaled time divided by 0.02, rounded down. Half speed turns 0.1 into 0.05,
    // which gives 2 steps with 0.01 left over. The stall is cut to a third of a second, which
    // gives 16 steps (0.32) and leaves about 0.013.
    const Case cases[] = {
        {"real speed", 1.0, 0.1, 5, 0.1},
        {"double speed", 2.0, 0.1, 10, 0.2},
        {"half speed carries the rest", 0.5, 0.1, 2, 0.05},
        {"paused game time", 0.0, 1.0, 0, 0.0},
        {"a long stall counts as a third of a second", 1.0, 5.0, 16, 1.0 / 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        world.add_recorder("A");
        // Gets start and the frame without elapsed time out of the way before the time scale
        // changes.
        world.frame();
        world.engine().time().time_scale = c.time_scale;
        world.take_log();
        world.frame(c.advance);
        const auto log = world.take_log();
        EXPECT_EQ(count_of(log, "A.fixed"), c.fixed_steps);
        // One update per frame, however many fixed steps ran, even with game time paused.
        EXPECT_EQ(count_of(log, "A.update"), 1);
        EXPECT_NEAR(world.engine().time().time(), c.game_time, 1e-9);
        // The unscaled clock ignores both the time scale and the cut: after the stall it shows the
        // full 5 seconds.
        EXPECT_NEAR(world.engine().time().unscaled_time(), c.advance, 1e-9);
    }
}

TEST(Lifecycle, TimeInsideAFixedStepIsTheFixedStepTime) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    std::vector<double> seen;
    a.on_fixed = [&](Recorder& r) {
        EXPECT_TRUE(r.time().in_fixed_step());
        EXPECT_DOUBLE_EQ(r.time().delta_time(), 0.02);
        seen.push_back(r.time().time());
    };
    a.on_update = [&](Recorder& r) {
        EXPECT_FALSE(r.time().in_fixed_step());
        seen.push_back(r.time().time());
    };
    world.frame();
    // The first frame's update has already noted a time, which would shift the entries checked
    // below.
    seen.clear();
    world.frame(0.05);
    // Stops the test here if a hook was missed, since the lines below index the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.02, 1e-9);
    EXPECT_NEAR(seen[1], 0.04, 1e-9);
    EXPECT_NEAR(seen[2], 0.05, 1e-9);  // the update sees the frame's game time
}

TEST(Lifecycle, ABehaviourOnAnInactiveObjectWakesWhenTheObjectIsActivated) {
    EngineWorld world;
    auto& parent = world.engine().create_object("Parent");
    parent.set_active(false);
    auto& child = world.engine().create_object("Child", &parent);
    // An inactive parent is enough to hold back the awake, though the child itself is active.
    child.add_component<Recorder>(world.log, world.census);
    world.frame(0.1);
    EXPECT_THAT(world.take_log(), IsEmpty());

    // Switched off before the parent comes on, so that the parent's activation alone cannot wake
    // it.
    child.set_active(false);
    parent.set_active(true);  // the child itself is still off
    world.frame(0.1);
    EXPECT_THAT(world.take_log(), IsEmpty());

    child.set_active(true);
    EXPECT_THAT(world.take_log(), ElementsAre("Child.awake"));
    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("Child.start", "Child.update"));

    child.set_active(false);  // switched off again: no hooks, and no second awake or start
    // Long enough for two fixed steps. They pass unheard and are not made up for when the object
    // comes back.
    world.frame(0.04);
    child.set_active(true);
    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("Child.update"));
}

TEST(Lifecycle, ADisabledBehaviourHearsNoFrameHooks) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    // Disabled after its awake but before its first frame, so its start stays due until it is
    // enabled again.
    a.enabled = false;
    world.take_log();
    world.frame(0.1);
    EXPECT_THAT(world.take_log(), IsEmpty());
    a.enabled = true;
    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("A.start", "A.update"));
}

TEST(Lifecycle, DestroyWaitsForTheEndOfTheFrame) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    world.add_recorder("B");
    world.frame();
    world.take_log();

    // Looked up beforehand, since find no longer returns an object once its destruction is
    // pending. The pointer stays valid until the end of that frame.
    GameObject* b = world.engine().find("B");
    a.on_update = [&](Recorder& r) {
        r.engine().destroy(*b);
        // Still there for the rest of the frame, but no longer found.
        EXPECT_EQ(b->name(), "B");
        EXPECT_TRUE(b->destroy_pending());
        EXPECT_EQ(r.engine().find("B"), nullptr);
    };
    world.frame();
    // B would have been updated after A, but once marked for destruction it gets no update, just
    // its destroy hook.
    EXPECT_THAT(world.take_log(), ElementsAre("A.update", "B.destroy"));
    // The hook must go before the next frame, because it would use b, which no longer exists.
    a.on_update = nullptr;
    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("A.update"));
    EXPECT_EQ(world.census.alive, 1);
}

TEST(Lifecycle, DestroyingAComponentKeepsItsObject) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    auto& object = a.game_object();
    object.add_component<Text>();
    world.frame();
    world.take_log();
    // Unlike a whole object waiting for destruction, whose behaviours get no more updates, a
    // component destroyed on its own still hears the coming frame.
    world.engine().destroy(a);
    world.engine().destroy(a);  // twice is once
    world.frame();
    // A destroyed component finishes its frame; its object stays.
    EXPECT_THAT(world.take_log(), ElementsAre("A.update", "A.destroy"));
    EXPECT_EQ(world.engine().find("A"), &object);
    EXPECT_EQ(object.get_component<Recorder>(), nullptr);
    EXPECT_NE(object.get_component<Text>(), nullptr);
    EXPECT_EQ(world.engine().find_behaviour("Recorder"), nullptr);
}

TEST(Lifecycle, DestroyHooksMayDestroyAndCreateAroundTheDyingTree) {
    EngineWorld world;
    auto& top = world.add_recorder("Top");
    auto& child = world.add_recorder("Child", &top.game_object());
    auto& other = world.add_recorder("Other");
    world.frame();
    world.take_log();

    // Runs while the end of the frame is taking the tree down, so each request here arrives in the
    // middle of that work.
    top.on_destroy_hook = [&](Recorder& r) {
        Engine& engine = r.engine();
        engine.destroy(child.game_object());  // already going with its parent
        engine.destroy(child);                // a component of a dying object
        // A behaviour added under the dying object goes with it.
        world.add_recorder("LateChild", &r.game_object());
        engine.destroy(other.game_object());  // elsewhere: goes at this end of frame too
    };
    world.engine().destroy(top.game_object());
    world.frame();
    // Entries are counted instead of compared in sequence: what matters is that each hook runs
    // once, however often its destruction was asked for.
    const auto log = world.take_log();
    EXPECT_EQ(count_of(log, "Top.destroy"), 1);
    EXPECT_EQ(count_of(log, "Child.destroy"), 1);
    EXPECT_EQ(count_of(log, "Other.destroy"), 1);
    EXPECT_EQ(count_of(log, "LateChild.awake"), 1);
    EXPECT_EQ(count_of(log, "LateChild.destroy"), 1);
    // Other was asked for during the teardown and is already gone, so the end of the frame goes on
    // until requests made by hooks are dealt with too.
    EXPECT_TRUE(world.engine().roots().empty());
    EXPECT_EQ(world.census.alive, 0);
    world.frame();
    EXPECT_THAT(world.take_log(), IsEmpty());
}

TEST(Lifecycle, FocusAndPauseArriveAtTheStartOfTheNextFrame) {
    EngineWorld world;
    world.add_recorder("A");
    world.frame();
    world.take_log();
    world.engine().set_focus(false);
    world.engine().set_pause(true);
    EXPECT_THAT(world.take_log(), IsEmpty());
    world.frame(0.02);
    // A pause is news for the behaviours and does not stop the hooks: the fixed step and the
    // update still run in the same frame.
    EXPECT_THAT(world.take_log(), ElementsAre("A.blur", "A.pause", "A.fixed", "A.update"));
    world.engine().set_pause(false);
    world.engine().set_focus(true);
    world.frame();
    // Focus changes go first within a frame, whatever order they were told in.
    EXPECT_THAT(world.take_log(), ElementsAre("A.focus", "A.resume", "A.update"));
}

TEST(Lifecycle, WorkPostedFromAnotherThreadRunsOnTheNextFrameForALiveTarget) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    auto& b = world.add_recorder("B");
    world.frame();
    world.take_log();

    const auto a_id = a.id();
    const auto b_id = b.id();
    // Posts carry an id instead of a reference, so the engine can tell on the next frame whether
    // the target still exists.
    std::thread network([&] {
        for (auto id : {a_id, b_id, a_id}) {
            // The cast is valid because these ids belong to Recorders.
            world.engine().main_thread().post(
                id, [](Behaviour& target) { static_cast<Recorder&>(target).note("message"); });
        }
    });
    // Joining first means the three posts are queued before the frame starts; they then run in the
    // order posted.
    network.join();
    world.engine().destroy(b.game_object());
    world.frame();  // B goes at the end of this frame; its message still reaches it
    EXPECT_THAT(world.take_log(),
                ElementsAre("A.message", "B.message", "A.message", "A.update", "B.destroy"));

    // B is gone by now. Posting to its id is still allowed, and the work is dropped without being
    // run.
    world.engine().main_thread().post(
        b_id, [](Behaviour& target) { static_cast<Recorder&>(target).note("late"); });
    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("A.update"));
}

TEST(Lifecycle, AHookThatThrowsIsLoggedAndTheFrameGoesOn) {
    EngineWorld world;
    auto& a = world.add_recorder("A");
    world.add_recorder("B");
    a.on_update = [](Recorder&) { throw std::runtime_error("boom"); };
    world.take_log();
    world.frame();
    // The recorder logs its update before calling the hook that throws, so A.update still appears.
    // B's hooks run regardless, and each start comes right before that behaviour's own update.
    EXPECT_THAT(world.take_log(), ElementsAre("A.start", "A.update", "B.start", "B.update"));
}

TEST(Lifecycle, ShuttingDownTheEngineDestroysEveryAwokenBehaviour) {
    EngineWorld world;
    world.add_recorder("A");
    auto& kept = world.add_recorder("Kept");
    world.engine().dont_destroy_on_load(kept.game_object());
    auto& sleeping = world.engine().create_object("Sleeping");
    // Inactive before the recorder is added, so that one is never woken.
    sleeping.set_active(false);
    sleeping.add_component<Recorder>(world.log, world.census);
    world.take_log();
    // Shuts the engine down while world itself lives on, so the log and the census can still be
    // read.
    world.shut_down();
    // The scene first, surviving objects last; one never awoken hears nothing.
    EXPECT_THAT(world.take_log(), ElementsAre("A.destroy", "Kept.destroy"));
    // The behaviour that never woke is freed like the others, although it hears no destroy.
    EXPECT_EQ(world.census.alive, 0);
}

}  // namespace
}  // namespace platform::engine_test
