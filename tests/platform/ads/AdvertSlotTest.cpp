/*
 * Drives simulated advert slots and advert networks with times and random draws passed in by hand,
 * so no test waits or depends on chance. The slot tests ask for a load, tick, start a play and
 * tick again, and read what happened from the event a tick returns. The network tests work through
 * AdvertNetworks: a call on one network or a script() word prepares something, and the next
 * networks.tick() delivers the callbacks into local counters and lists. Automatic mode takes its
 * results from the settings, scripted mode from the words.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ads/AdvertNetworks.h"
#include "platform/ads/AdvertSlot.h"

namespace platform::ads {
namespace {

using State = AdvertSlot::State;
using Kind = AdvertSlot::Event::Kind;

// An automatic slot follows its load time, fill rate and play length.
TEST(AdvertSlot, AutomaticLoadFillAndPlay) {
    // These figures fix the times below: a load asked for at 10 is decided at 12, and a play
    // started at 30 ends at 38 with the outcome given here.
    SimulationSettings settings{
        .load_seconds = 2, .fill_rate = 0.5, .play_seconds = 8, .outcome = Outcome::Skipped};
    AdvertSlot slot(settings);
    EXPECT_FALSE(slot.start_play(0)) << "nothing loaded";
    ASSERT_TRUE(slot.request_load(10));
    EXPECT_FALSE(slot.request_load(10)) << "one load at a time";
    // The draw of 0.0 would count as a fill, so the missing event can only be due to time: 1.9 of
    // the 2 seconds have passed.
    EXPECT_FALSE(slot.tick(11.9, 0.0));
    // A draw at or above the fill rate brings no advert.
    auto empty = slot.tick(12, 0.5);
    // The event is an optional that the next line dereferences, so the test must stop here if it
    // is empty.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind, Kind::NoFill);
    // A load without fill leaves the slot Empty again, which is what lets the next request_load
    // succeed.
    EXPECT_EQ(slot.state(), State::Empty);

    ASSERT_TRUE(slot.request_load(20));
    // 0.49 lies just under the fill rate of 0.5. Together with the draw of 0.5 above it pins the
    // rule as strictly less than.
    auto loaded = slot.tick(22, 0.49);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->kind, Kind::Loaded);
    EXPECT_TRUE(slot.ready());
    ASSERT_TRUE(slot.start_play(30));
    // 7.9 of the 8 seconds have been played.
    EXPECT_FALSE(slot.tick(37.9, 0));
    auto ended = slot.tick(38, 0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind, Kind::PlayEnded);
    EXPECT_EQ(ended->outcome, Outcome::Skipped);
    // A play uses up its advert, so the slot needs another load before it can play again.
    EXPECT_EQ(slot.state(), State::Empty);
}

// A scripted slot moves only when told: "ready" fills it, an outcome ends the play.
TEST(AdvertSlot, ScriptedMovesOnlyWhenTold) {
    SimulationSettings settings{.mode = SimulationMode::Scripted};
    AdvertSlot slot(settings);
    ASSERT_TRUE(slot.request_load(0));
    EXPECT_FALSE(slot.tick(1000, 0)) << "a scripted load never ends by itself";
    // The slot is still loading, so there is no play for the outcome to end and the word is
    // refused.
    EXPECT_FALSE(slot.script_end(Outcome::Finished)) << "nothing plays";
    ASSERT_TRUE(slot.script_ready());
    // An accepted word does not hand back the event itself. Loaded comes out of the next tick,
    // although the time is still 1000.
    auto loaded = slot.tick(1000, 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->kind, Kind::Loaded);
    ASSERT_TRUE(slot.start_play(1000));
    EXPECT_FALSE(slot.script_ready()) << "an advert is playing";
    EXPECT_FALSE(slot.tick(5000, 0)) << "a scripted play never ends by itself";
    ASSERT_TRUE(slot.script_end(Outcome::CancelledLowVolume));
    // The time is 5000 as in the tick that returned nothing, so it is the script that ended this
    // play and not the clock.
    auto ended = slot.tick(5000, 0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->outcome, Outcome::CancelledLowVolume);
}

// Scripts accept "ready" as well, but it ends no play, so it must map to nullopt and not to an
// outcome.
TEST(AdvertSlot, OutcomeWords) {
    const std::pair<const char*, std::optional<Outcome>> words[] = {
        {"finish", Outcome::Finished}, {"skip", Outcome::Skipped},
        {"fail", Outcome::Failed},     {"cancel", Outcome::CancelledLowVolume},
        {"ready", std::nullopt},       {"", std::nullopt},
    };
    for (const auto& [word, outcome] : words) {
        EXPECT_EQ(outcome_from_word(word), outcome) << word;
    }
}

// Callbacks never run inside the call that causes them: they wait for the next tick.
TEST(AudioNetworks, CallbacksArriveAtTheNextTick) {
    AdvertNetworkConfig config;
    config.simulation.mode = SimulationMode::Scripted;
    AdvertNetworks networks(config, nullptr);
    // The accessor returns a pointer, and the test relies on the default config giving one that is
    // not null.
    RectAudio& rect = *networks.rect_audio();
    std::vector<RectAudioStatus> statuses;
    // The owner lives on the heap so that the test can end its life with reset() while the network
    // is still there to be asked.
    auto owner = std::make_unique<platform::Subscriptions>();
    rect.on_status_changed(*owner,
                           [&](int, RectAudioStatus status) { statuses.push_back(status); });

    // The refusal is not reported at once: the list stays empty until the tick delivers
    // RequestFailed.
    rect.play("rewarded_300x250");  // nothing loaded
    EXPECT_TRUE(statuses.empty());
    networks.tick(1);
    EXPECT_EQ(statuses, std::vector{RectAudioStatus::RequestFailed});

    std::string why;
    // The word is addressed to one network by name. `why` is passed in for the reason of a refusal
    // and printed if the assertion fails.
    ASSERT_TRUE(networks.script("rectaudio", "ready", why)) << why;
    networks.tick(2);
    // Availability is asked per unit: the filled one says yes while any other name must say no.
    ASSERT_TRUE(rect.is_advert_available("rewarded_300x250"));
    EXPECT_FALSE(rect.is_advert_available("another_unit"));
    rect.play("rewarded_300x250");
    networks.tick(3);
    ASSERT_TRUE(networks.script("rectaudio", "finish", why)) << why;
    networks.tick(4);
    // The list is never cleared, so it still begins with the refused first play, followed by the
    // start and end of the second.
    EXPECT_EQ(statuses, (std::vector{RectAudioStatus::RequestFailed, RectAudioStatus::Started,
                                     RectAudioStatus::Finished}));
    EXPECT_FALSE(networks.script("rectaudio", "finish", why)) << "nothing plays any more";
    // The word is a valid one, so it is the unknown network name that gets refused.
    EXPECT_FALSE(networks.script("radio", "ready", why));
    EXPECT_EQ(rect.attached_handlers(), 1u);
    owner.reset();  // the owner goes: its handler with it
    EXPECT_EQ(rect.attached_handlers(), 0u);
}

// IconAudio pays through its reward handler only for an advert heard to the end; SceneAudio tells
// whether an advert was complete and why it was cancelled.
TEST(AudioNetworks, IconAndSceneOutcomes) {
    AdvertNetworkConfig config;
    config.simulation.mode = SimulationMode::Scripted;
    // The icon calls below must use this same id, as on_reward turns down another placement.
    config.iconaudio_placement_id = "123456789";
    AdvertNetworks networks(config, nullptr);
    // One owner holds the handlers of the whole test. It is declared after networks, so it is
    // destroyed first.
    platform::Subscriptions owner;
    IconAudio& icon = *networks.icon_audio();
    int succeeded = 0;
    int rewards = 0;
    icon.on_initialisation_succeeded(owner, [&] { ++succeeded; });
    icon.initialise("not a key");
    std::string failure;
    // This handler is attached after the failing initialise() and still hears of it, because the
    // result waits for the tick.
    icon.on_initialisation_failed(owner, [&](int, const std::string& m) { failure = m; });
    networks.tick(1);
    EXPECT_EQ(failure, "malformed application key");
    EXPECT_FALSE(icon.is_initialised());
    // A failed attempt does not block a later one. The success handler attached at the start then
    // counts exactly 1, so the malformed key was not counted.
    icon.initialise("0123abcd-0000-4000-8000-00000000beef");
    networks.tick(2);
    ASSERT_EQ(succeeded, 1);
    EXPECT_FALSE(icon.on_reward(owner, "999999999", [&](float) { ++rewards; }))
        << "another placement";
    EXPECT_TRUE(icon.on_reward(owner, "123456789", [&](float) { ++rewards; }));
    std::string why;
    // The rewards are counted once after both rounds: the skip adds nothing and the finish adds 1.
    // Each round creates its own icon, since a play uses up the advert, and both can reuse the
    // times 3 and 4 because words and not elapsed time move a scripted slot.
    for (const char* outcome : {"skip", "finish"}) {
        icon.create_rewarded_audio_icon("123456789");
        ASSERT_TRUE(networks.script("iconaudio", "ready", why)) << why;
        networks.tick(3);
        icon.show("123456789");
        ASSERT_TRUE(networks.script("iconaudio", outcome, why)) << why;
        networks.tick(4);
    }
    EXPECT_EQ(rewards, 1);

    SceneAudio& scene = *networks.scene_audio();
    scene.initialise();
    std::vector<std::string> events;
    scene.on_ready_to_play(owner, [&](const SceneAudioInfo&) { events.push_back("ready"); });
    // This handler hears both "finish" and "skip" and tells them apart by `complete`. A cancelled
    // advert goes to on_cancel alone.
    scene.on_finish(owner, [&](const SceneAudioInfo&, bool complete) {
        events.push_back(complete ? "complete" : "incomplete");
    });
    scene.on_cancel(owner, [&](const SceneAudioInfo&, SceneAudioCancel reason) {
        events.push_back(reason == SceneAudioCancel::VolumeTooLow ? "too quiet" : "cancel");
    });
    // Each round adds two entries, "ready" and then its ending, which makes the six expected
    // below.
    for (const char* outcome : {"finish", "skip", "cancel"}) {
        scene.preload_rewarded();
        ASSERT_TRUE(networks.script("sceneaudio", "ready", why)) << why;
        networks.tick(5);
        scene.start_rewarded(nullptr);
        ASSERT_TRUE(networks.script("sceneaudio", outcome, why)) << why;
        networks.tick(6);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "complete", "ready", "incomplete", "ready",
                                                "too quiet"}));
}

}  // namespace
}  // namespace platform::ads

namespace platform::ads {
namespace {

// A load asked for while one is under way joins it: one loaded event answers both, and no
// failure is reported (a screen that asks again would otherwise retry every frame).
TEST(VideoAdsNetwork, ALoadAskedForDuringALoadJoinsIt) {
    AdvertNetworkConfig config;
    config.simulation.mode = SimulationMode::Scripted;
    AdvertNetworks networks(config, nullptr);
    VideoAds& video = *networks.video_ads();
    platform::Subscriptions owner;
    int loaded = 0;
    int failed = 0;
    video.on_rewarded_loaded(owner, [&](const VideoAdArgs&) { ++loaded; });
    video.on_rewarded_failed_to_load(owner, [&](const VideoAdArgs&) { ++failed; });
    video.initialise("0", "0");
    networks.tick(1);
    ASSERT_TRUE(video.is_initialised());
    // The unit comes from the config, so the network knows it, unlike "another-unit" further down.
    const std::string unit = config.video_ad_unit;
    video.load_rewarded(unit);
    networks.tick(2);
    video.load_rewarded(unit);  // asked again while the first is loading
    // A failure would be delivered by a tick, so without this one the count of 0 below would prove
    // nothing.
    networks.tick(3);
    EXPECT_EQ(failed, 0);
    std::string why;
    ASSERT_TRUE(networks.script("video", "ready", why)) << why;
    networks.tick(4);
    // Two requests were made, yet a single event answers them.
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(video.is_rewarded_ready(unit));
    video.load_rewarded("another-unit");
    networks.tick(5);
    EXPECT_EQ(failed, 1) << "an unknown unit still fails";
}

}  // namespace
}  // namespace platform::ads
