#pragma once

#include <memory>
#include <string>

#include "MainScreenFixture.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/text/DateTimeFormat.h"

namespace game::testing {

// The main screen over the scripted VideoAds network.
class VideoAdTest : public MainScreenTest {
  protected:
    void SetUp() override {
        before_screen();
        platform::ads::AdvertNetworkConfig config;
        config.simulation.mode = platform::ads::SimulationMode::Scripted;
        networks_ = std::make_unique<platform::ads::AdvertNetworks>(config, nullptr);
        networks_->attach(engine_);
        services_.adverts = networks_.get();
        MainScreenTest::SetUp();
        Data::max_video = 20;
        frame();  // the network has started
        if (snapshot_at_start_) {
            first_snapshot();  // and the cooldown loop has run
        }
    }
    // More services for the screen, set up before it loads.
    virtual void before_screen() {}
    bool snapshot_at_start_ = true;
    void TearDown() override { services_.adverts = nullptr; }
    void script(const char* action) {
        std::string why;
        ASSERT_TRUE(networks_->script("video", action, why)) << action << ": " << why;
        frame();
    }
    [[nodiscard]] platform::ads::VideoAds& video() { return *networks_->video_ads(); }
    // The last video `ago` before now.
    void last_video(platform::Ticks ago) {
        Data::player.last_ad_timestamp = platform::text::format_round_trip(clock_.utc_now() - ago);
    }
    std::unique_ptr<platform::ads::AdvertNetworks> networks_;
};

}  // namespace game::testing
