// Scene loading by name: replacement at the end of the frame, surviving objects, the second
// survivor that removes itself, asynchronous loads and loads that fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> root_names(const Engine& engine) {
    std::vector<std::string> names;
    for (const GameObject* root : engine.roots()) {
        names.push_back(root->name());
    }
    return names;
}

class SceneTest : public ::testing::Test {
  protected:
    SceneTest() {
        world.data.write_scene(
            "One", {layout_object("Keeper", "Survivor"), layout_object("Screen1", "Recorder")});
        world.data.write_scene(
            "Two", {layout_object("Keeper", "Survivor"), layout_object("Screen2", "Recorder")});
    }
    Engine& engine() { return world.engine(); }
    EngineWorld world;
};

TEST_F(SceneTest, LoadingReplacesTheSceneAtTheEndOfTheFrameAndKeepsTheSurvivor) {
    const auto loaded = engine().load_scene_now("One");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(engine().scene_name(), "One");
    EXPECT_THAT(world.take_log(), ElementsAre("Keeper.awake", "Screen1.awake"));
    world.frame();
    world.take_log();
    Behaviour* survivor = engine().find_behaviour("Survivor");
    ASSERT_NE(survivor, nullptr);

    auto& screen1 = static_cast<Recorder&>(*engine().find_behaviour("Recorder"));
    screen1.on_update = [](Recorder& r) { r.engine().load_scene("Two"); };
    world.frame();
    // The old scene still runs its frame; then it goes, and the new one is built and woken as a
    // whole. The second Keeper removes itself in its creation hook.
    EXPECT_THAT(world.take_log(), ElementsAre("Keeper.update", "Screen1.update", "Screen1.destroy",
                                              "Keeper.awake", "Screen2.awake", "Keeper.destroy"));
    EXPECT_EQ(engine().scene_name(), "Two");
    EXPECT_EQ(engine().find_behaviour("Survivor"), survivor);
    EXPECT_EQ(engine().find("Keeper"), &survivor->game_object());
    EXPECT_TRUE(survivor->game_object().survives_scene_loads());
    EXPECT_EQ(engine().find("Screen1"), nullptr);
    EXPECT_THAT(root_names(engine()), ElementsAre("Keeper", "Screen2"));
    EXPECT_EQ(world.census.alive, 2);

    world.frame();
    EXPECT_THAT(world.take_log(), ElementsAre("Keeper.update", "Screen2.start", "Screen2.update"));
}

TEST_F(SceneTest, TheAsynchronousFormReportsWhenTheSceneIsReplaced) {
    ASSERT_TRUE(engine().load_scene_now("One"));
    auto op = engine().load_scene_async("Two");
    EXPECT_FALSE(op->is_done);
    EXPECT_EQ(engine().scene_name(), "One");
    world.frame();
    EXPECT_TRUE(op->is_done);
    EXPECT_FALSE(op->failed);
    EXPECT_EQ(engine().scene_name(), "Two");
    EXPECT_NE(engine().find("Screen2"), nullptr);
}

TEST_F(SceneTest, AFailedLoadKeepsTheCurrentSceneAndLeavesNoBehaviourBehind) {
    world.data.write("layouts/NotJson.json", "{ \"objects\": [");
    world.data.write("layouts/NoObjects.json", R"({ "things": [] })");
    world.data.write_scene("UnknownType", {layout_object("Fine", "Recorder"),
                                           layout_object("Broken", "NoSuchBehaviour")});
    world.data.write_scene(
        "BadColour",
        {layout_object("Fine", "Recorder"),
         {{"name", "Label"},
          {"components", {{{"type", "Recorder"}}, {{"type", "Text"}, {"color", "#12345G"}}}}}});
    ASSERT_TRUE(engine().load_scene_now("One"));
    world.frame();
    world.take_log();
    const int alive = world.census.alive;

    for (const char* scene : {"Missing", "NotJson", "NoObjects", "UnknownType", "BadColour"}) {
        SCOPED_TRACE(scene);
        const auto loaded = engine().load_scene_now(scene);
        EXPECT_FALSE(loaded.ok());
        EXPECT_THAT(loaded.error(), ::testing::HasSubstr(scene));
        auto op = engine().load_scene_async(scene);
        world.frame();
        EXPECT_TRUE(op->is_done);
        EXPECT_TRUE(op->failed);
        EXPECT_EQ(engine().scene_name(), "One");
        EXPECT_NE(engine().find("Screen1"), nullptr);
        EXPECT_EQ(world.census.alive, alive);
        // Nothing of the broken scene was woken; the old scene ran its frame.
        EXPECT_THAT(world.take_log(), ElementsAre("Keeper.update", "Screen1.update"));
    }
}

TEST_F(SceneTest, DestroyHooksOfTheOldSceneMayDestroyItsObjects) {
    ASSERT_TRUE(engine().load_scene_now("One"));
    world.frame();
    auto& screen1 = static_cast<Recorder&>(*engine().find_behaviour("Recorder"));
    GameObject& keeper = engine().find_behaviour("Survivor")->game_object();
    // A destroy queued earlier in the frame for an object of the old scene, and ones queued by
    // the old scene's destroy hook: none may outlive the scene they point into.
    GameObject& spark = engine().create_object("Spark");
    GameObject& ember = engine().create_object("Ember");
    engine().destroy(ember);
    // A destroy queued for a surviving object still happens.
    engine().destroy(engine().create_object("KeeperChild", &keeper));
    screen1.on_destroy_hook = [&spark](Recorder& r) {
        r.engine().destroy(r.game_object());
        r.engine().destroy(spark);
        r.engine().destroy(spark.add_component<Text>());
    };
    world.take_log();
    ASSERT_TRUE(engine().load_scene_now("Two"));
    EXPECT_EQ(engine().find("Spark"), nullptr);
    EXPECT_EQ(engine().find("Ember"), nullptr);
    EXPECT_EQ(engine().find("KeeperChild"), nullptr);
    EXPECT_EQ(engine().find("Keeper"), &keeper);
    EXPECT_TRUE(keeper.children().empty());
    world.frame();
    EXPECT_THAT(root_names(engine()), ElementsAre("Keeper", "Screen2"));
}

TEST_F(SceneTest, ObjectsMarkedToSurviveMayBeDestroyedLikeAnyOther) {
    ASSERT_TRUE(engine().load_scene_now("One"));
    GameObject& keeper = *engine().find("Keeper");
    auto& child = engine().create_object("KeeperChild", &keeper);
    EXPECT_TRUE(child.survives_scene_loads());
    engine().destroy(keeper);
    world.frame();
    EXPECT_EQ(engine().find("Keeper"), nullptr);
    EXPECT_EQ(engine().find_behaviour("Survivor"), nullptr);
    // With the first gone, the next scene's Keeper becomes the survivor.
    engine().load_scene("Two");
    world.frame();
    Behaviour* next = engine().find_behaviour("Survivor");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->game_object().survives_scene_loads());
}

}  // namespace
}  // namespace platform::engine_test
