// A behaviour's handlers in a source that outlives it (a service of the app) are taken back when
// the behaviour goes, whichever way it goes; one-shot callbacks it guarded never run afterwards.
// The sanitizer build runs these: a handler of a freed behaviour would be a use after free.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "EngineWorld.h"
#include "platform/engine/Signal.h"

namespace platform::engine_test {
namespace {

// What outlives the scene: a signal and a stored one-shot callback.
struct LongLivedSource {
    Signal<int> events;
    std::function<void()> later;
};

struct WayToGo {
    std::string name;
    std::function<void(EngineWorld&, Recorder&)> end;  // and runs the frames it takes
    friend void PrintTo(const WayToGo& way, std::ostream* out) { *out << way.name; }
};

class BehaviourSubscriptions : public ::testing::TestWithParam<WayToGo> {};

TEST_P(BehaviourSubscriptions, AreReleasedWhenTheBehaviourGoes) {
    LongLivedSource source;  // declared first: it outlives the world
    auto world = std::make_unique<EngineWorld>();
    world->data.write_scene("Empty", nlohmann::json::array());
    auto& screen = world->add_recorder("Screen");
    auto& bystander = world->add_recorder("Bystander");
    world->engine().dont_destroy_on_load(bystander.game_object());
    world->frame();
    world->take_log();
    source.events.connect(screen.subscriptions(), [&screen](int) { screen.note("event"); });
    source.events.connect(bystander.subscriptions(),
                          [&bystander](int) { bystander.note("event"); });
    source.later = screen.subscriptions().guard([&screen] { screen.note("later"); });
    source.events.emit(1);
    EXPECT_EQ(world->take_log(), (HookLog{"Screen.event", "Bystander.event"}));

    GetParam().end(*world, screen);
    world->take_log();
    EXPECT_EQ(source.events.size(), GetParam().name == "engine_shut_down" ? 0u : 1u);
    source.events.emit(2);
    source.later();
    const HookLog after = world->take_log();
    EXPECT_EQ(after,
              GetParam().name == "engine_shut_down" ? HookLog{} : HookLog{"Bystander.event"});
}

INSTANTIATE_TEST_SUITE_P(
    Engine, BehaviourSubscriptions,
    ::testing::Values(WayToGo{"object_destroyed",
                              [](EngineWorld& world, Recorder& screen) {
                                  world.engine().destroy(screen.game_object());
                                  world.frame();
                              }},
                      WayToGo{"component_destroyed",
                              [](EngineWorld& world, Recorder& screen) {
                                  world.engine().destroy(screen);
                                  world.frame();
                              }},
                      WayToGo{"scene_replaced",
                              [](EngineWorld& world, Recorder&) {
                                  world.engine().load_scene("Empty");
                                  world.frame();
                              }},
                      WayToGo{"engine_shut_down",
                              [](EngineWorld& world, Recorder&) { world.shut_down(); }}),
    [](const ::testing::TestParamInfo<WayToGo>& info) { return info.param.name; });

// Its own destroy hook cannot hand out anything new that would outlive it.
TEST(BehaviourSubscriptions, WhatADestroyHookConnectsIsReleasedAtOnce) {
    Signal<> source;
    EngineWorld world;
    auto& screen = world.add_recorder("Screen");
    world.frame();
    world.take_log();
    screen.on_destroy_hook = [&source](Recorder& dying) {
        source.connect(dying.subscriptions(), [&dying] { dying.note("late"); });
    };
    world.engine().destroy(screen.game_object());
    world.frame();
    EXPECT_EQ(source.size(), 0u);
    source.emit();
    EXPECT_EQ(world.take_log(), (HookLog{"Screen.destroy"}));
}

// A handler released by an earlier handler of the same emit is skipped; one connected during an
// emit waits for the next; the source may go before its subscribers.
TEST(Signal, ReleasesDuringAnEmitAndASourceThatGoesFirst) {
    Subscriptions first;
    Subscriptions second;
    auto source = std::make_unique<Signal<>>();
    std::vector<std::string> heard;
    source->connect(first, [&] {
        heard.push_back("first");
        second.release_all();
        source->connect(first, [&] { heard.push_back("late"); });
    });
    source->connect(second, [&] { heard.push_back("second"); });
    source->emit();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    heard.clear();
    first.release_all();
    source->emit();
    EXPECT_TRUE(heard.empty());

    Subscriptions outliving;
    source = std::make_unique<Signal<>>();
    source->connect(outliving, [] {});
    source.reset();
    outliving.release_all();  // nothing left to release from
    EXPECT_TRUE(outliving.released());
}

}  // namespace
}  // namespace platform::engine_test
