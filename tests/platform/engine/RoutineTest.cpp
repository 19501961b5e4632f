// Resumable routines: waits in game and real time, the next frame, nested routines, awaited
// completions, stopping by handle, and routines that end with their owner or its scene.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "EngineWorld.h"
#include "platform/engine/Routine.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes "freed" when the routine's frame is destroyed, ended or not.
struct FrameGuard {
    // Held as a pointer, so the log has to outlive the routine's frame: the last write comes from
    // the destructor.
    HookLog* log;
    // Locals of a suspended coroutine are destroyed with its frame, so this entry appears after a
    // normal end, after an exception and after a stop in the middle of a wait.
    ~FrameGuard() { log->push_back("freed"); }
};

// Notes the frame number at which each step runs, as "<what>@<frame>".
void mark(HookLog* log, const Engine* engine, const std::string& what) {
    log->push_back(what + "@" + std::to_string(engine->time().frame_count()));
}

enum class WaitKind { GameSeconds, RealSeconds, NextFrame };

// The parameters are pointers and plain values because the coroutine's frame keeps its own copies
// of them across waits; a reference to a caller's temporary would dangle after the first one.
// `seconds` plays no part for NextFrame.
Routine wait_once(HookLog* log, const Engine* engine, WaitKind kind, double seconds) {
    FrameGuard guard{log};
    mark(log, engine, "begin");
    switch (kind) {
        case WaitKind::GameSeconds:
            co_await WaitForSeconds{seconds};
            break;
        case WaitKind::RealSeconds:
            co_await WaitForSecondsRealtime{seconds};
            break;
        case WaitKind::NextFrame:
            co_await NextFrame{};
            break;
    }
    mark(log, engine, "end");
}

// Has no end of its own, so a "freed" from it shows that something else ended it. It waits before
// it marks, so starting it logs nothing and its first tick belongs to a later frame.
Routine forever(HookLog* log, const Engine* engine) {
    FrameGuard guard{log};
    for (;;) {
        co_await NextFrame{};
        mark(log, engine, "tick");
    }
}

class RoutineTest : public ::testing::Test {
  protected:
    RoutineTest() : owner(world.add_recorder("Owner")) {
        // Brings the frame count to 1, which is why routines started at the top of a test log
        // "@1". Taking the log then drops what the owner's hooks wrote.
        world.frame();
        world.take_log();
    }
    // The log of the routines only, without the owner's hooks.
    HookLog routine_log() {
        // Taking the log empties it, the skipped hook entries included, so a call returns just
        // what the routines wrote since the previous one.
        HookLog out;
        for (auto& entry : world.take_log()) {
            // rfind with position 0 matches only at the start of the entry, which makes it a
            // prefix test.
            if (entry.rfind("Owner.", 0) != 0 && entry.rfind("Other.", 0) != 0) {
                out.push_back(entry);
            }
        }
        return out;
    }
    const Engine* engine() { return &world.engine(); }

    // Must stay declared before `owner`: members are initialised in declaration order, and the
    // owner is created by a call on the world.
    EngineWorld world;
    Recorder& owner;
};

TEST_F(RoutineTest, WaitsEndOnTheFirstFrameThatReachesTheirTime) {
    struct Case {
        const char* name;
        WaitKind kind;
        double seconds;
        double time_scale;
        const char* end;  // the frame of the end, as frames of 0.25 s are run
    };
    // The start counts as frame 1. At normal speed 1.0 s takes four frames of 0.25 s, giving
    // end@5; at double speed a frame is worth 0.5 s of game time, so two are enough, giving end@3.
    // A null end means the wait is still pending after all the frames.
    const Case cases[] = {
        {"game seconds", WaitKind::GameSeconds, 1.0, 1.0, "end@5"},
        {"game seconds at double speed", WaitKind::GameSeconds, 1.0, 2.0, "end@3"},
        {"game seconds never pass at time scale 0", WaitKind::GameSeconds, 0.25, 0.0, nullptr},
        {"real seconds ignore the time scale", WaitKind::RealSeconds, 1.0, 0.0, "end@5"},
        {"real seconds at double speed", WaitKind::RealSeconds, 1.0, 2.0, "end@5"},
        {"the next frame", WaitKind::NextFrame, 0.0, 0.0, "end@2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.engine().time().time_scale = c.time_scale;
        const auto start = world.engine().time().frame_count();
        auto handle = owner.start_routine(wait_once(&world.log, engine(), c.kind, c.seconds));
        EXPECT_TRUE(world.engine().routines().is_running(handle));
        // Eight frames run well past the latest expected end, so a second resume would show up as
        // an extra entry. Steps of 0.25 add up exactly in binary, so the wait meets 1.0 on the
        // fourth frame without rounding.
        for (int i = 0; i < 8; ++i) {
            world.frame(0.25);
        }
        auto log = routine_log();
        // Frames are counted from the one before the routine started.
        for (auto& entry : log) {
            const auto at = entry.find('@');
            // "freed" carries no frame number and is left as it is. For the others the second
            // case, for example, starts at frame 9, so begin@9 becomes begin@1 and end@11 becomes
            // end@3.
            if (at != std::string::npos) {
                entry = entry.substr(0, at + 1) +
                        std::to_string(std::stoull(entry.substr(at + 1)) - start + 1);
            }
        }
        if (c.end != nullptr) {
            EXPECT_THAT(log, ElementsAre("begin@1", c.end, "freed"));
            EXPECT_FALSE(world.engine().routines().is_running(handle));
        } else {
            EXPECT_THAT(log, ElementsAre("begin@1"));
            // Without this stop the waiting routine would live on into the next case and mix its
            // entries into that log.
            world.engine().routines().stop(handle);
            EXPECT_THAT(routine_log(), ElementsAre("freed"));
        }
    }
}

// A wait of zero does not suspend, so the whole body runs inside start_routine. The handle that
// comes back is empty, the same result a refused start gives.
TEST_F(RoutineTest, AWaitOfNoTimeGoesStraightOn) {
    auto handle = owner.start_routine(wait_once(&world.log, engine(), WaitKind::GameSeconds, 0.0));
    EXPECT_FALSE(handle);  // it ended at once
    EXPECT_THAT(routine_log(), ElementsAre("begin@1", "end@1", "freed"));
}

TEST_F(RoutineTest, ARoutineStartedInAFrameResumesInALaterOne) {
    bool started = false;
    // The hook runs in both frames below; the flag keeps the second update from starting another
    // routine and adding a begin@3.
    owner.on_update = [&](Recorder& r) {
        if (!started) {
            started = true;
            r.start_routine(wait_once(&world.log, engine(), WaitKind::NextFrame, 0));
        }
    };
    world.frame();  // frame 2: started during the update, not resumed by this frame's tick
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("begin@2", "end@3", "freed"));
}

// Carries no FrameGuard, so a "freed" in the nested tests can come only from the outer routine's
// frame.
Routine inner(HookLog* log, const Engine* engine, double seconds) {
    mark(log, engine, "inner-begin");
    co_await WaitForSeconds{seconds};
    mark(log, engine, "inner-end");
}

// The wait comes first so that the exception is thrown when a later frame resumes this routine,
// not while its caller is still starting it.
Routine failing_inner() {
    co_await NextFrame{};
    throw std::runtime_error("inner failed");
}

// Takes in one run a nested routine that waits, one that does not, an empty one and one that
// throws. The exception surfaces at the co_await in the caller, where an ordinary catch handles it
// and the routine carries on.
Routine outer(HookLog* log, const Engine* engine) {
    FrameGuard guard{log};
    mark(log, engine, "outer-begin");
    co_await inner(log, engine, 0.5);
    mark(log, engine, "outer-middle");
    co_await inner(log, engine, 0.0);  // ends without waiting
    co_await Routine{};                // an empty routine has nothing to run
    try {
        co_await failing_inner();
    } catch (const std::runtime_error& e) {
        log->push_back(e.what());
    }
    mark(log, engine, "outer-end");
}

TEST_F(RoutineTest, ANestedRoutineRunsToItsEndBeforeItsCallerGoesOn) {
    owner.start_routine(outer(&world.log, engine()));
    EXPECT_THAT(routine_log(), ElementsAre("outer-begin@1", "inner-begin@1"));
    world.frame(0.25);
    EXPECT_THAT(routine_log(), IsEmpty());
    world.frame(0.25);
    // The caller goes on in the frame in which the nested routine ended.
    EXPECT_THAT(routine_log(),
                ElementsAre("inner-end@3", "outer-middle@3", "inner-begin@3", "inner-end@3"));
    // failing_inner began its wait in frame 3, right after the two calls that do not wait, so it
    // throws in frame 4 and the outer routine ends in that same frame.
    world.frame(0.25);
    EXPECT_THAT(routine_log(), ElementsAre("inner failed", "outer-end@4", "freed"));
}

TEST_F(RoutineTest, StoppingANestedRoutineFreesTheWholeChain) {
    auto handle = owner.start_routine(outer(&world.log, engine()));
    world.take_log();
    owner.stop_routine(handle);
    EXPECT_THAT(routine_log(), ElementsAre("freed"));
    // One second is longer than the inner wait of 0.5 s, so an inner routine left behind by the
    // stop would log its inner-end here.
    world.frame(1.0);
    EXPECT_THAT(routine_log(), IsEmpty());
}

// Taking the shared_ptr by value lets the waiting routine hold the completion even if the caller
// drops its own.
Routine await_value(HookLog* log, const Engine* engine, std::shared_ptr<Completion<int>> done) {
    mark(log, engine, "asked");
    const int value = co_await await_completion(std::move(done));
    mark(log, engine, "got " + std::to_string(value));
}

TEST_F(RoutineTest, AnAwaitedCompletionResumesTheRoutineWithItsValue) {
    auto later = std::make_shared<Completion<int>>();
    owner.start_routine(await_value(&world.log, engine(), later));
    world.frame();
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("asked@1"));
    // Completing does not run the routine on the spot: the count is 3 here, and the value is
    // logged as got 42@4 by the next frame.
    later->complete(42);
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("got 42@4"));

    auto already = std::make_shared<Completion<int>>();
    // With the value already there the await does not suspend, so the routine ends inside
    // start_routine and its handle is empty.
    already->complete(7);
    EXPECT_FALSE(owner.start_routine(await_value(&world.log, engine(), already)));
    EXPECT_THAT(routine_log(), ElementsAre("asked@4", "got 7@4"));
}

TEST_F(RoutineTest, StopByHandleEndsOnlyThatRoutineAndAFinishedHandleStopsHarmlessly) {
    auto first = owner.start_routine(forever(&world.log, engine()));
    auto second = owner.start_routine(forever(&world.log, engine()));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("tick@2", "tick@2"));

    owner.stop_routine(first);
    EXPECT_THAT(routine_log(), ElementsAre("freed"));
    EXPECT_FALSE(world.engine().routines().is_running(first));
    EXPECT_TRUE(world.engine().routines().is_running(second));
    // Stopping it again, an empty handle, or one whose routine ended long ago does nothing.
    owner.stop_routine(first);
    owner.stop_routine(RoutineHandle{});
    // Started after `second`, it is also resumed after it, hence tick@3 before end@3. Its handle
    // is stale by the time it is stopped below, and that stop must leave `second` running.
    auto ended = owner.start_routine(wait_once(&world.log, engine(), WaitKind::NextFrame, 0));
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("begin@2", "tick@3", "end@3", "freed"));
    owner.stop_routine(ended);
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("tick@4"));
    EXPECT_EQ(world.engine().routines().running_count(), 1u);
}

// The handle exists only once start_routine has returned, so it is shared through a pointer and
// read after the first wait, when the test has filled it in.
Routine stops_itself(HookLog* log, const Engine* engine, Behaviour* owner,
                     std::shared_ptr<RoutineHandle> self) {
    FrameGuard guard{log};
    co_await NextFrame{};
    // A running coroutine's frame cannot be destroyed under it, so the stop takes effect at the
    // next wait, where the frame is freed and the last mark is not reached.
    owner->stop_routine(*self);
    mark(log, engine, "after stop");  // runs on to its next wait
    co_await NextFrame{};
    mark(log, engine, "never");
}

TEST_F(RoutineTest, ARoutineMayStopItself) {
    auto self = std::make_shared<RoutineHandle>();
    *self = owner.start_routine(stops_itself(&world.log, engine(), &owner, self));
    world.frame();
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("after stop@2", "freed"));
}

TEST_F(RoutineTest, RoutinesEndWithTheirOwnerAtTheEndOfTheFrame) {
    auto& other = world.add_recorder("Other");
    owner.start_routine(forever(&world.log, engine()));
    other.start_routine(forever(&world.log, engine()));
    world.engine().destroy(owner.game_object());
    world.frame();
    // This frame's ticks still run; the owner's routine is freed with it.
    EXPECT_THAT(routine_log(), ElementsAre("tick@2", "tick@2", "freed"));
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("tick@3"));
}

TEST_F(RoutineTest, ARoutineStartedByADyingBehaviourIsRefused) {
    owner.on_destroy_hook = [this](Recorder& r) {
        // The refused routine's body is not entered: had it run to its first wait, its guard would
        // have logged "freed" on the way out.
        EXPECT_FALSE(r.start_routine(forever(&world.log, engine())));
    };
    world.engine().destroy(owner);
    world.frame();
    world.frame();
    EXPECT_THAT(routine_log(), IsEmpty());  // never ran a step
    EXPECT_EQ(world.engine().routines().running_count(), 0u);
}

// When its frame goes, stops one routine and starts another.
struct HandOver {
    Behaviour* owner;
    RoutineHandle stop;
    HookLog* log;
    const Engine* engine;
    // Runs while the engine is in the middle of freeing this routine, so both calls re-enter the
    // routine bookkeeping during a removal.
    ~HandOver() {
        owner->stop_routine(stop);
        owner->start_routine(forever(log, engine));
    }
};

Routine hands_over(Behaviour* owner, RoutineHandle stop, HookLog* log, const Engine* engine) {
    HandOver hand_over{owner, stop, log, engine};
    co_await NextFrame{};
}

TEST_F(RoutineTest, AStoppedRoutinesFrameMayStopAndStartOthersAsItGoes) {
    auto victim = owner.start_routine(forever(&world.log, engine()));
    auto hand = owner.start_routine(hands_over(&owner, victim, &world.log, engine()));
    owner.stop_routine(hand);  // its frame goes now: the victim is stopped, a new one starts
    EXPECT_FALSE(world.engine().routines().is_running(victim));
    EXPECT_EQ(world.engine().routines().running_count(), 1u);
    world.frame();
    // The tick is the new routine's. The victim counted as stopped at once, but its frame is freed
    // only during this frame, after the tick.
    EXPECT_THAT(routine_log(), ElementsAre("tick@2", "freed"));
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("tick@3"));
}

Routine throws_after_a_frame(HookLog* log) {
    FrameGuard guard{log};
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
}

// The exception stays out of world.frame(). Unwinding destroys the guard first, so "freed"
// precedes the tick of the routine started second.
TEST_F(RoutineTest, ARoutineThatThrowsEndsAndTheOthersGoOn) {
    owner.start_routine(throws_after_a_frame(&world.log));
    owner.start_routine(forever(&world.log, engine()));
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("freed", "tick@2"));
    world.frame();
    EXPECT_THAT(routine_log(), ElementsAre("tick@3"));
}

TEST(RoutineScene, RoutinesOfASceneEndWithItAndThoseOfASurvivorGoOn) {
    EngineWorld world;
    world.data.write_scene(
        "One", {layout_object("Keeper", "Survivor"), layout_object("Screen", "Recorder")});
    world.data.write_scene("Two", nlohmann::json::array());
    ASSERT_TRUE(world.engine().load_scene_now("One"));
    world.frame();
    // A log apart from the world's own holds no hook entries, so no filtering is needed here.
    HookLog routines;
    world.engine().find_behaviour("Recorder")->start_routine(forever(&routines, &world.engine()));
    world.engine().find_behaviour("Survivor")->start_routine(forever(&routines, &world.engine()));
    // The load waits for the end of the next frame, so both routines tick once more before the one
    // owned by the old scene is freed.
    world.engine().load_scene("Two");
    world.frame();
    EXPECT_THAT(routines, ElementsAre("tick@2", "tick@2", "freed"));
    routines.clear();
    world.frame();
    world.frame();
    EXPECT_THAT(routines, ElementsAre("tick@3", "tick@4"));
    // The survivor's routine still points at `routines`, which is declared after the world and so
    // destroyed before it. Shutting down here frees that routine while the log still exists.
    world.shut_down();
    EXPECT_THAT(routines, ElementsAre("tick@3", "tick@4", "freed"));
}

}  // namespace
}  // namespace platform::engine_test
