/*
 * Builds the advert networks that the configuration switches on, drives them from the engine's
 * frames and lets a caller steer them by name. A network left out stays a null pointer, which both
 * the ticking and the scripting test for. Once attached, the engine's frame service passes its
 * realtime clock to each network in turn.
 */
#include "platform/ads/AdvertNetworks.h"

#include "platform/engine/Engine.h"

namespace platform::ads {

AdvertNetworks::AdvertNetworks(const AdvertNetworkConfig& config, AdvertPresenter* presenter) {
    if (config.with_rectaudio) {
        rect_audio_ =
            std::make_unique<RectAudio>(config.simulation, presenter, config.rectaudio_ad_unit);
    }
    if (config.with_iconaudio) {
        icon_audio_ = std::make_unique<IconAudio>(config.simulation, presenter,
                                                  config.iconaudio_placement_id);
    }
    if (config.with_sceneaudio) {
        scene_audio_ = std::make_unique<SceneAudio>(config.simulation, presenter);
    }
    if (config.with_video) {
        video_ads_ = std::make_unique<VideoAds>(config.simulation, presenter, config.video_ad_unit,
                                                config.banner_ad_unit);
    }
}

void AdvertNetworks::tick(double now) {
    // The casts bring the four types to their common base for one loop; a null pointer stays null
    // through the cast.
    for (SimulatedNetwork* network : {static_cast<SimulatedNetwork*>(rect_audio_.get()),
                                      static_cast<SimulatedNetwork*>(icon_audio_.get()),
                                      static_cast<SimulatedNetwork*>(scene_audio_.get()),
                                      static_cast<SimulatedNetwork*>(video_ads_.get())}) {
        if (network != nullptr) {
            network->tick(now);
        }
    }
}

void AdvertNetworks::attach(Engine& engine) {
    // The service holds the addresses of this object and of the engine, so both must outlive its
    // last run. The clock is read anew on each run.
    engine.add_frame_service([this, &engine] { tick(engine.time().realtime_since_startup()); });
}

bool AdvertNetworks::script(std::string_view network, std::string_view action, std::string& why) {
    if (network == "video") {
        if (video_ads_ == nullptr) {
            why = "the network video is not present";
            return false;
        }
        // Closing is handled apart from the other actions because it needs a video on screen.
        if (action == "close") {
            if (!video_ads_->showing()) {
                why = "no video is shown";
                return false;
            }
            video_ads_->close_rewarded();
            return true;
        }
        if (action != "ready" && action != "earn" && action != "fail") {
            why = "unknown video action \"" + std::string(action) + "\"";
            return false;
        }
        // "earn" is passed on as "finish", while "ready" and "fail" go through unchanged.
        return video_ads_->script(action == "earn" ? "finish" : action, why);
    }
    SimulatedNetwork* target = nullptr;
    if (network == "rectaudio") {
        target = rect_audio_.get();
    } else if (network == "iconaudio") {
        target = icon_audio_.get();
    } else if (network == "sceneaudio") {
        target = scene_audio_.get();
    } else {
        why = "unknown advert network \"" + std::string(network) + "\"";
        return false;
    }
    // A known name whose network was left out gets a different reason from an unknown name.
    if (target == nullptr) {
        why = "the network " + std::string(network) + " is not present";
        return false;
    }
    return target->script(action, why);
}

}  // namespace platform::ads
