#pragma once

// The advert networks of one run, owned together and ticked once a frame by the engine (a frame
// service), so that every callback arrives on the main thread on the engine's clock. A network
// the configuration leaves out is null: the game then skips its steps.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ads/AudioNetworks.h"
#include "platform/ads/VideoAds.h"

namespace platform {
class Engine;
}

namespace platform::ads {

struct AdvertNetworkConfig {
    SimulationSettings simulation;
    std::string rectaudio_ad_unit = "rewarded_300x250";
    std::string iconaudio_placement_id = "000000000";
    bool with_rectaudio = true;
    bool with_iconaudio = true;
    bool with_sceneaudio = true;
    std::string video_ad_unit = "rewarded-video";
    std::string banner_ad_unit = "banner-320x50";
    bool with_video = true;
};

class AdvertNetworks {
  public:
    AdvertNetworks(const AdvertNetworkConfig& config, AdvertPresenter* presenter);

    [[nodiscard]] RectAudio* rect_audio() { return rect_audio_.get(); }
    [[nodiscard]] IconAudio* icon_audio() { return icon_audio_.get(); }
    [[nodiscard]] SceneAudio* scene_audio() { return scene_audio_.get(); }
    [[nodiscard]] VideoAds* video_ads() { return video_ads_.get(); }

    // Delivers what is due at `now` (seconds of the monotonic clock) on every network.
    void tick(double now);
    // Ticks the networks once a frame on the engine's monotonic clock.
    void attach(Engine& engine);

    // `network` is "rectaudio", "iconaudio" or "sceneaudio" with an action of
    // SimulatedNetwork::script's, or "video" with ready, earn (the video runs to its end), close
    // (the player's close control) or fail. False with the reason in `why`.
    bool script(std::string_view network, std::string_view action, std::string& why);

  private:
    std::unique_ptr<RectAudio> rect_audio_;
    std::unique_ptr<IconAudio> icon_audio_;
    std::unique_ptr<SceneAudio> scene_audio_;
    std::unique_ptr<VideoAds> video_ads_;
};

}  // namespace platform::ads
