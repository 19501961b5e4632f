// Destroy hooks that build while their tree goes: whatever they attach to a dying tree goes with
// it, however deep the chain, whichever way the tree dies, and nothing the engine keeps points
// into a freed object afterwards (the sanitizer build runs these).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::IsEmpty;

long count_of(const HookLog& log, const std::string& entry) {
    return std::count(log.begin(), log.end(), entry);
}

// Each link's destroy hook attaches the next link to the same object, until `links` exist.
void chain_destroy_hooks(EngineWorld& world, Recorder& link, int links) {
    if (links <= 1) {
        return;
    }
    link.on_destroy_hook = [&world, links](Recorder& dying) {
        auto& next = dying.game_object().add_component<Recorder>(world.log, world.census);
        chain_destroy_hooks(world, next, links - 1);
    };
}

// A new scene root with a recorder, made through the engine of a behaviour (the world's own
// pointer to its engine is already gone while the engine shuts down).
Recorder& add_recorder_from(EngineWorld& world, const Behaviour& maker, const std::string& name) {
    return maker.engine().create_object(name).add_component<Recorder>(world.log, world.census);
}

struct WayToDie {
    std::string name;
    std::function<void(EngineWorld&, GameObject&)> kill;  // and runs the frames it takes
    friend void PrintTo(const WayToDie& way, std::ostream* out) { *out << way.name; }
};

class DestroyHookChain : public ::testing::TestWithParam<WayToDie> {};

TEST_P(DestroyHookChain, ThreeDeepGoesWithItsObject) {
    EngineWorld world;
    world.data.write_scene("Empty", nlohmann::json::array());
    world.add_recorder("Bystander");
    auto& first = world.add_recorder("Chained");
    chain_destroy_hooks(world, first, 3);
    world.frame();
    world.take_log();

    GetParam().kill(world, first.game_object());
    const auto log = world.take_log();
    EXPECT_EQ(count_of(log, "Chained.awake"), 2);  // the first link had awoken before
    EXPECT_EQ(count_of(log, "Chained.destroy"), 3);
    // Every link was freed with its object; the bystander stays unless its scene went too.
    EXPECT_EQ(world.census.alive, GetParam().name == "object_destroyed" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, DestroyHookChain,
    ::testing::Values(
        WayToDie{"object_destroyed",
                 [](EngineWorld& world, GameObject& object) {
                     world.engine().destroy(object);
                     world.frame();
                     world.frame();  // the frame after walks every behaviour the engine keeps
                 }},
        WayToDie{"scene_replaced",
                 [](EngineWorld& world, GameObject&) {
                     world.engine().load_scene("Empty");
                     world.frame();
                     world.frame();
                 }},
        WayToDie{"engine_shut_down", [](EngineWorld& world, GameObject&) { world.shut_down(); }}),
    [](const ::testing::TestParamInfo<WayToDie>& info) { return info.param.name; });

TEST(Teardown, AnObjectMadeByADestroyHookWhileItsSceneGoesGoesWithTheScene) {
    EngineWorld world;
    world.data.write_scene("Empty", nlohmann::json::array());
    auto& screen = world.add_recorder("Screen");
    screen.on_destroy_hook = [&world](Recorder& dying) {
        auto& late = add_recorder_from(world, dying, "Late");
        late.on_destroy_hook = [&world](Recorder& r) { add_recorder_from(world, r, "Later"); };
    };
    world.frame();
    world.take_log();

    world.engine().load_scene("Empty");
    world.frame();
    const auto log = world.take_log();
    EXPECT_EQ(count_of(log, "Late.destroy"), 1);
    EXPECT_EQ(count_of(log, "Later.destroy"), 1);
    EXPECT_TRUE(world.engine().roots().empty());
    EXPECT_EQ(world.census.alive, 0);
    world.frame();
    EXPECT_THAT(world.take_log(), IsEmpty());
}

TEST(Teardown, ObjectsMadeByDestroyHooksAtShutDownHearTheirOwnHooks) {
    EngineWorld world;
    auto& kept = world.add_recorder("Kept");
    world.engine().dont_destroy_on_load(kept.game_object());
    auto& screen = world.add_recorder("Screen");
    screen.on_destroy_hook = [&world](Recorder& r) { add_recorder_from(world, r, "Late"); };
    kept.on_destroy_hook = [&world](Recorder& r) { add_recorder_from(world, r, "AfterKept"); };
    world.take_log();
    world.shut_down();
    const auto log = world.take_log();
    EXPECT_EQ(count_of(log, "Late.destroy"), 1);
    EXPECT_EQ(count_of(log, "AfterKept.destroy"), 1);
    EXPECT_EQ(world.census.alive, 0);
}

}  // namespace
}  // namespace platform::engine_test
