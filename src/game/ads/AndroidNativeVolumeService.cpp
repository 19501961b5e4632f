/*
 * Reads and raises the device's music level through the audio manager, which the constructor takes
 * from the engine's services and may find null. The methods each cope with that null, and both the
 * fraction and the raise take their ceiling from GetDeviceMaxVolume.
 */
#include "game/ads/AndroidNativeVolumeService.h"

#include <spdlog/spdlog.h>

#include "game/ads/AudioAdRules.h"
#include "platform/Services.h"
#include "platform/device/AudioManager.h"
#include "platform/engine/Engine.h"

namespace game {

AndroidNativeVolumeService::AndroidNativeVolumeService(platform::Engine& engine)
    : deviceAudio(engine.services().audio) {
    if (deviceAudio != nullptr) {
        spdlog::debug("[AndroidNativeVolumeService] Android Audio Manager successfully set up");
    } else {
        spdlog::debug("[AndroidNativeVolumeService] Could not read Audio Manager");
    }
}

std::int32_t AndroidNativeVolumeService::GetDeviceMaxVolume() const {
    return deviceAudio == nullptr ? 0 : deviceAudio->max_level();
}

float AndroidNativeVolumeService::GetSystemVolume() const {
    const std::int32_t max = GetDeviceMaxVolume();
    // A missing manager reads as a maximum of 0, so this one test guards both the dereference and
    // the division below. Level 5 of 15 gives about 0.33.
    if (max <= 0) {
        return 0.0f;
    }
    return static_cast<float>(deviceAudio->level()) / static_cast<float>(max);
}

void AndroidNativeVolumeService::SetSystemVolume() {
    if (deviceAudio == nullptr) {
        return;
    }
    deviceAudio->set_level(audio_ads::raised_volume(deviceAudio->level(), GetDeviceMaxVolume()),
                           FLAGSHOWUI);
}

}  // namespace game
