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
}

void AdvertNetworks::tick(double now) {
    for (SimulatedNetwork* network : {static_cast<SimulatedNetwork*>(rect_audio_.get()),
                                      static_cast<SimulatedNetwork*>(icon_audio_.get()),
                                      static_cast<SimulatedNetwork*>(scene_audio_.get())}) {
        if (network != nullptr) {
            network->tick(now);
        }
    }
}

void AdvertNetworks::attach(Engine& engine) {
    engine.add_frame_service([this, &engine] { tick(engine.time().realtime_since_startup()); });
}

bool AdvertNetworks::script(std::string_view network, std::string_view action, std::string& why) {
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
    if (target == nullptr) {
        why = "the network " + std::string(network) + " is not present";
        return false;
    }
    return target->script(action, why);
}

}  // namespace platform::ads
