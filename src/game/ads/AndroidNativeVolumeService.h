#pragma once

// The phone's music volume, through the audio manager of the platform services. Made on demand;
// it keeps nothing but the audio manager it found.

#include <cstdint>

namespace platform {
class Engine;
namespace device {
class AudioManager;
}
}  // namespace platform

namespace game {

class AndroidNativeVolumeService {
  public:
    // The system volume panel is shown when the volume is set.
    static constexpr bool FLAGSHOWUI = true;

    explicit AndroidNativeVolumeService(platform::Engine& engine);

    // The music stream's largest level; 0 without an audio manager.
    [[nodiscard]] std::int32_t GetDeviceMaxVolume() const;
    // The music stream's level as a fraction of its largest, 0 to 1; 0 without an audio manager.
    [[nodiscard]] float GetSystemVolume() const;
    // Raises the music stream to at least a third of its largest level, never lowering a louder
    // one, and shows the system's volume panel.
    void SetSystemVolume();

  private:
    platform::device::AudioManager* deviceAudio = nullptr;
};

}  // namespace game
