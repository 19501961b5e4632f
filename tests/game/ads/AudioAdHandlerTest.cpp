#include <chrono>
#include <memory>
#include <string>

#include "MainScreenFixture.h"
#include "game/ads/AudioAdHandler.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/device/AudioManager.h"
#include "platform/engine/Components.h"
#include "platform/text/DateTimeFormat.h"

namespace game::testing {
namespace {

using namespace std::chrono_literals;
using platform::ads::RectAudioStatus;

// The main screen with its advert handler over the simulated networks in scripted mode: nothing
// loads or ends unless the test says so.
class AudioAdTest : public MainScreenTest {
  protected:
    void SetUp() override {
        settings_.adverts.iconaudio_app_key = "0123abcd-0000-4000-8000-00000000beef";
        platform::ads::AdvertNetworkConfig config;
        config.simulation.mode = platform::ads::SimulationMode::Scripted;
        config.iconaudio_placement_id = settings_.adverts.iconaudio_placement_id;
        presenter_ = std::make_unique<platform::ads::EnginePresenter>(engine_, nullptr);
        networks_ = std::make_unique<platform::ads::AdvertNetworks>(config, presenter_.get());
        networks_->attach(engine_);
        services_.adverts = networks_.get();
        services_.audio = &volume_;
        MainScreenTest::SetUp();
        Data::rectaudio = Data::iconaudio = Data::sceneaudio = 10;
        Data::max_audio = 30;
        handler_ = AudioAdHandler::instance(engine_);
        ASSERT_NE(handler_, nullptr);
    }

    // The engine's objects go before the networks: nothing may reach them afterwards.
    void TearDown() override { services_.adverts = nullptr; }

    void script(const char* network, const char* action) {
        std::string why;
        ASSERT_TRUE(networks_->script(network, action, why))
            << network << " " << action << ": " << why;
        frame();
    }
    // Frames of one fixed step each for `seconds` of game time.
    void run_for(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += kFrame) {
            frame();
        }
    }
    void snapshot() {
        library_->initial_data = true;
        frame();
    }
    // A RectAudio advert started from the panel's play control and reported as started.
    void start_rect_audio() {
        script("rectaudio", "ready");
        handler_->showAudioAdOptions();
        frame();
        ASSERT_TRUE(Data::player.audio_active);
    }
    // The reward labels now shown on "Canvas_Main".
    [[nodiscard]] int labels(const std::string& label) const {
        platform::GameObject* canvas = engine_.find("Canvas_Main");
        int n = 0;
        if (canvas != nullptr) {
            for (auto* t : canvas->get_components_in_children<platform::Text>()) {
                n += t->text == label ? 1 : 0;
            }
        }
        return n;
    }

    platform::device::SimulatedAudioManager volume_{10};
    std::unique_ptr<platform::ads::EnginePresenter> presenter_;
    std::unique_ptr<platform::ads::AdvertNetworks> networks_;
    AudioAdHandler* handler_ = nullptr;
};

// IconAudio (at its limit) hands its turn on at once; RectAudio's turn, in its back-off, passes
// without a call; SceneAudio plays at the next expiry of the 30-second step.
TEST_F(AudioAdTest, RotationWithANetworkAtItsLimitAndOneInBackOff) {
    Player& player = Data::player;
    player.iconaudio = 10;
    player.rectaudio_tries = 1;
    player.rectaudio_time = clock_.utc_now() - 30s;
    snapshot();  // initialises; the same fixed step takes IconAudio's turn
    EXPECT_EQ(handler_->advert_rotate, 2);
    script("sceneaudio", "ready");
    EXPECT_EQ(handler_->advert_rotate, 3) << "RectAudio's turn came at the next fixed step";
    EXPECT_EQ(player.rectaudio_tries, 1) << "no RectAudio attempt in its back-off";
    EXPECT_FALSE(networks_->rect_audio()->playing());
    EXPECT_TRUE(handler_->sceneaudio_available);
    run_for(29);
    EXPECT_EQ(handler_->advert_rotate, 3);
    EXPECT_FALSE(networks_->scene_audio()->playing());
    run_for(1.5);
    EXPECT_EQ(handler_->advert_rotate, 1);
    EXPECT_TRUE(networks_->scene_audio()->playing());
    EXPECT_TRUE(player.audio_active);
    EXPECT_FALSE(player.last_audio_timestamp.empty());
}

// The first advert plays by itself: RectAudio's turn comes 30 s after the first look, and its
// companion picture is shown while it plays.
TEST_F(AudioAdTest, FirstAdvertPlaysByItselfAndShowsItsPicture) {
    script("rectaudio", "ready");
    snapshot();
    EXPECT_FALSE(networks_->rect_audio()->playing());
    run_for(30.5);
    ASSERT_TRUE(networks_->rect_audio()->playing());
    EXPECT_EQ(Data::player.rectaudio_tries, 1);
    platform::GameObject* picture = engine_.find("Advert_RectAudio_picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(engine_.is_shown(*picture));
    // The 300 × 250 companion, drawn smaller in its corner.
    EXPECT_FLOAT_EQ(picture->transform().size.x * 250, picture->transform().size.y * 300);
    ASSERT_NE(picture->get_component<platform::Image>(), nullptr);
    EXPECT_NE(picture->get_component<platform::Image>()->sprite, nullptr);
    script("rectaudio", "finish");
    frame();
    EXPECT_EQ(engine_.find("Advert_RectAudio"), nullptr) << "the picture goes with the advert";
    EXPECT_EQ(Data::player.audio, 1);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
}

// A finished status reported twice pays once; a late repeat after the window has emptied pays
// nothing, and a second advert finishing inside the window is paid.
TEST_F(AudioAdTest, EachStartedAdvertPaysExactlyOnce) {
    snapshot();
    start_rect_audio();
    script("rectaudio", "finish");
    handler_->OnAdPlaybackStatusChanged(1, RectAudioStatus::Finished);  // reported again
    EXPECT_EQ(Data::player.audio, 1);
    EXPECT_EQ(Data::player.rectaudio, 1);
    EXPECT_EQ(Data::player.ads_this_week, 1);
    EXPECT_EQ(Data::player.u18, 4);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
    EXPECT_EQ(update_request_stamp(), clock_.utc_now());

    run_for(11);  // the window empties
    EXPECT_TRUE(handler_->playas_audio_ad_awarded.empty());
    handler_->OnAdPlaybackStatusChanged(1, RectAudioStatus::Finished);
    EXPECT_EQ(Data::player.audio, 1) << "no advert was started since the last payment";

    // The end of this one comes while the window still holds "rectaudio".
    start_rect_audio();
    script("rectaudio", "finish");
    EXPECT_EQ(Data::player.audio, 2);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 2);
}

// The reward counts the advert it pays: +4 for the first four of the day (nine with pickaxe 28).
TEST_F(AudioAdTest, RewardStepsWithAndWithoutTheLastPickaxe) {
    struct Row {
        std::int32_t heard_before;
        std::int32_t p28;
        std::int32_t boost;
        const char* label;
    };
    const Row rows[] = {{3, 0, 4, "+4"}, {4, 0, 2, "+2"}, {8, 1, 4, "+4"}, {9, 1, 2, "+2"}};
    snapshot();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.heard_before) + " p28 " + std::to_string(row.p28));
        Data::player.audio = row.heard_before;
        Data::player.p28 = row.p28;
        const std::int32_t u18 = Data::player.u18;
        const int shown = labels(row.label);
        start_rect_audio();
        script("rectaudio", "finish");
        EXPECT_EQ(Data::player.u18 - u18, row.boost);
        EXPECT_EQ(labels(row.label), shown + 1);
        EXPECT_EQ(Data::player.audio, row.heard_before + 1);
    }
}

// IconAudio's counters move at once; its report and picture follow 20 s later, even when the main
// screen has gone in between.
TEST_F(AudioAdTest, IconAudioReportSurvivesASceneChange) {
    snapshot();
    frame();  // IconAudio's initialisation has succeeded
    ASSERT_TRUE(networks_->icon_audio()->is_initialised());
    handler_->newLoadIconAudio();
    script("iconaudio", "ready");
    handler_->tryIconAudio();
    frame();
    const auto& icon = networks_->icon_audio()->icon();
    EXPECT_EQ(icon.corner, platform::ads::IconPlacement::Corner::TopLeft);
    EXPECT_EQ(icon.x, 0);
    EXPECT_EQ(icon.y, 80);
    EXPECT_EQ(icon.size, 160);
    platform::GameObject* picture = engine_.find("Advert_IconAudio_picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->transform().position.y, -80);
    script("iconaudio", "finish");
    EXPECT_EQ(Data::player.audio, 1);
    EXPECT_EQ(Data::player.audio_only, 1);
    EXPECT_EQ(Data::player.iconaudio, 1);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 0);

    engine_.load_scene("Titlescreen");
    frame();
    ASSERT_EQ(engine_.find("Title marker") != nullptr, true);
    ASSERT_EQ(AudioAdHandler::instance(engine_), handler_) << "the handler survives";
    run_for(19);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 0);
    EXPECT_TRUE(Data::player.audio_active);
    run_for(1.5);
    EXPECT_FALSE(Data::player.audio_active);
    EXPECT_EQ(Data::player.u18, 4) << "the credit stands without the screen";
    // The game server logged the account out with its screen: the report waits for the
    // account's next snapshot, then goes once.
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 0);
    engine_.load_scene("Main");
    frame();
    snapshot();
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
    snapshot();
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
}

// Without the main screen a reward is still counted and reported; only what would be shown is
// skipped.
TEST_F(AudioAdTest, RewardWithoutTheMainScreen) {
    snapshot();
    start_rect_audio();
    engine_.load_scene("Titlescreen");
    frame();
    ASSERT_EQ(engine_.find("Canvas_Main"), nullptr);
    script("rectaudio", "finish");
    EXPECT_EQ(Data::player.audio, 1);
    EXPECT_EQ(Data::player.u18, 4);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 0) << "held for the next snapshot";
    // A main screen loaded again keeps the one handler, which reports once the account's
    // snapshot is there; a report held for another account is dropped.
    engine_.load_scene("Main");
    frame();
    frame();
    EXPECT_EQ(AudioAdHandler::instance(engine_), handler_);
    snapshot();
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);

    start_rect_audio();
    engine_.load_scene("Titlescreen");
    frame();
    script("rectaudio", "finish");
    library_->strings["email"] = "someone.else@example.com";
    engine_.load_scene("Main");
    frame();
    snapshot();
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
}

// Any privacy verdict that is not zero shuts all three networks off, and every later snapshot,
// which overwrites the counts, shuts them off again.
TEST_F(AudioAdTest, PrivacyVerdictShutsEveryNetworkOffForEverySnapshot) {
    Data::proxy = 2;
    snapshot();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Data::player.rectaudio, AudioAdHandler::kShutOff);
        EXPECT_EQ(Data::player.iconaudio, AudioAdHandler::kShutOff);
        EXPECT_EQ(Data::player.sceneaudio, AudioAdHandler::kShutOff);
        EXPECT_EQ(networks_->rect_audio()->attached_handlers(), 0u);
        EXPECT_EQ(networks_->scene_audio()->attached_handlers(), 0u);
        Data::player.rectaudio = Data::player.iconaudio = Data::player.sceneaudio = 0;
        snapshot();
    }
    EXPECT_FALSE(shown("Canvas_VPN")) << "the screen's own panel tests for 1";
}

// Every snapshot runs the initialisation again; the callbacks stay attached once, so one event
// reaches the handler once.
TEST_F(AudioAdTest, SecondSnapshotDoesNotDoubleTheCallbacks) {
    snapshot();
    frame();  // IconAudio's initialisation succeeded and let go of its handlers
    const auto rect = networks_->rect_audio()->attached_handlers();
    const auto icon = networks_->icon_audio()->attached_handlers();
    const auto scene = networks_->scene_audio()->attached_handlers();
    EXPECT_EQ(rect, 3u);
    EXPECT_EQ(scene, 5u);
    snapshot();
    frame();
    EXPECT_EQ(networks_->rect_audio()->attached_handlers(), rect);
    EXPECT_EQ(networks_->icon_audio()->attached_handlers(), icon);
    EXPECT_EQ(networks_->scene_audio()->attached_handlers(), scene);
    EXPECT_EQ(networks_->rect_audio()->custom_user(), "Custom:0");

    // SceneAudio's ready event arrives once: one advert plays and pays once.
    script("sceneaudio", "ready");
    handler_->try_sceneaudio();
    script("sceneaudio", "finish");
    EXPECT_EQ(Data::player.sceneaudio, 1);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
}

// A SceneAudio advert cancelled for a quiet device asks for more volume; the prompt's button
// raises it to a third and never lowers a louder one.
TEST_F(AudioAdTest, UnmutePromptRaisesTheVolumeWithoutLoweringIt) {
    volume_.set_level(2, false);
    snapshot();
    script("sceneaudio", "ready");
    handler_->try_sceneaudio();
    script("sceneaudio", "cancel");
    platform::GameObject* prompt = engine_.find("UnmutePrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(engine_.is_shown(*prompt));
    EXPECT_EQ(Data::player.sceneaudio, 0) << "a cancelled advert pays nothing";
    ASSERT_EQ(engine_.press(*engine_.find("Button_IncreaseVolume")),
              platform::Engine::PressResult::Pressed);
    EXPECT_EQ(volume_.level(), 5);
    EXPECT_TRUE(volume_.last_show_ui());
    EXPECT_FALSE(engine_.is_shown(*prompt));

    volume_.set_level(12, false);
    handler_->increase_volume();
    EXPECT_EQ(volume_.level(), 12);
}

// The "Adverts" button opens the availability panel; its play control plays RectAudio at once.
TEST_F(AudioAdTest, AdvertsButtonOpensThePanelWhosePlayControlPlays) {
    snapshot();
    script("rectaudio", "ready");
    ASSERT_EQ(engine_.press(*engine_.find("Button_AudioAds")),
              platform::Engine::PressResult::Pressed);
    EXPECT_TRUE(shown("Canvas_AudioAdAvailable"));
    EXPECT_FALSE(networks_->rect_audio()->playing());
    ASSERT_EQ(engine_.press(*engine_.find("Button_AudioAdAvailable")),
              platform::Engine::PressResult::Pressed);
    EXPECT_TRUE(networks_->rect_audio()->playing());
    ASSERT_EQ(engine_.press(*engine_.find("Canvas_AudioAdAvailable_close")),
              platform::Engine::PressResult::Pressed);
    EXPECT_FALSE(shown("Canvas_AudioAdAvailable"));
}

// A second play request while RectAudio plays is refused by the network; the refusal leaves the
// playing advert alone, and its end is paid and reported once.
TEST_F(AudioAdTest, ARefusedRequestLeavesThePlayingAdvertPaid) {
    snapshot();
    start_rect_audio();
    handler_->showAudioAdOptions();  // the play control pressed again
    frame();                         // "request failed" for the second request
    EXPECT_TRUE(Data::player.audio_active) << "the first advert still plays";
    ASSERT_TRUE(networks_->rect_audio()->playing());
    script("rectaudio", "finish");
    EXPECT_EQ(Data::player.audio, 1);
    EXPECT_EQ(Data::player.rectaudio, 1);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
    EXPECT_FALSE(Data::player.audio_active);

    // With nothing playing, a refused request is an advert that never started: nothing to pay.
    handler_->showAudioAdOptions();
    frame();
    handler_->OnAdPlaybackStatusChanged(9, RectAudioStatus::Finished);
    EXPECT_EQ(Data::player.audio, 1);
}

// IconAudio's reward: the counters move at once, and the global cooldown's stamp and the load
// loop's restart follow the 20-second wait, so the cooldown runs from the reward's end.
TEST_F(AudioAdTest, IconAudioStampsTheCooldownAfterItsWait) {
    snapshot();
    frame();
    handler_->newLoadIconAudio();
    script("iconaudio", "ready");
    handler_->tryIconAudio();
    frame();
    script("iconaudio", "finish");
    const platform::UtcTime rewarded = clock_.utc_now();
    EXPECT_EQ(Data::player.audio, 1);
    run_for(21);
    const auto stamp = platform::text::parse_utc(Data::player.last_audio_timestamp);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp - rewarded, 20s) << Data::player.last_audio_timestamp;
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
}

// Off the main screen the rotation and the load loop wait: the player's counts may be another
// session's. The next screen's first snapshot starts them again.
TEST_F(AudioAdTest, TheRotationWaitsForTheNextScreensSnapshot) {
    script("rectaudio", "ready");
    snapshot();
    ASSERT_TRUE(handler_->load_loop_running());
    engine_.load_scene("Titlescreen");
    frame();
    frame();
    EXPECT_FALSE(handler_->load_loop_running());
    const auto tries = Data::player.rectaudio_tries;
    run_for(95);
    EXPECT_FALSE(networks_->rect_audio()->playing()) << "no advert plays on the title screen";
    EXPECT_EQ(Data::player.rectaudio_tries, tries);

    engine_.load_scene("Main");
    frame();
    run_for(60);
    EXPECT_FALSE(networks_->rect_audio()->playing()) << "nor before the snapshot";
    library_->initial_data = true;
    frame();
    EXPECT_TRUE(handler_->load_loop_running());
    run_for(95);
    EXPECT_TRUE(networks_->rect_audio()->playing());
}

}  // namespace
}  // namespace game::testing
