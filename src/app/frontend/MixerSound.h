#pragma once

// The advert sound on the desktop's audio output through SDL2_mixer. Where no audio device can
// be opened the output stays silent (adverts still run their full length) and says so once.

#include <SDL_mixer.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ads/AdvertPresenter.h"

namespace app::frontend {

class MixerSound final : public platform::ads::SoundOutput {
  public:
    explicit MixerSound(int sample_rate);
    ~MixerSound() override;
    MixerSound(const MixerSound&) = delete;
    MixerSound& operator=(const MixerSound&) = delete;

    void play(std::span<const std::int16_t> samples, int sample_rate) override;
    void stop() override;

    [[nodiscard]] bool has_device() const { return open_; }
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    bool open_ = false;
    bool audio_subsystem_ = false;
    int rate_ = 0;
    int channel_ = -1;
    Mix_Chunk* chunk_ = nullptr;
    std::vector<std::int16_t> stereo_;  // the samples the chunk points at
    std::string error_;
};

}  // namespace app::frontend
