/*
 * Plays one mono 16-bit sound at a time on a stereo mixer device: the constructor opens it, play()
 * replaces whatever is sounding, and the destructor undoes only the set-up steps that succeeded.
 */
#include "app/frontend/MixerSound.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace app::frontend {

MixerSound::MixerSound(int sample_rate) : rate_(sample_rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        spdlog::warn("adverts are silent: no audio ({})", error_);
        return;
    }
    audio_subsystem_ = true;
    if (Mix_OpenAudio(sample_rate, AUDIO_S16SYS, 2, 1024) != 0) {
        error_ = Mix_GetError();
        spdlog::warn("adverts are silent: no audio device ({})", error_);
        return;
    }
    open_ = true;
    spdlog::info("advert sound on the audio driver {}", SDL_GetCurrentAudioDriver());
}

MixerSound::~MixerSound() {
    // The chunk is halted and freed while the mixer is still open.
    stop();
    if (open_) {
        Mix_CloseAudio();
    }
    if (audio_subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void MixerSound::play(std::span<const std::int16_t> samples, int sample_rate) {
    // Stopping comes first because the old chunk points into stereo_, which the resize may move;
    // rejected input therefore also ends the old sound.
    stop();
    if (!open_ || samples.empty() || sample_rate != rate_) {
        return;
    }
    // The device was opened for two channels: each sample goes to both.
    stereo_.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        stereo_[2 * i] = stereo_[2 * i + 1] = samples[i];
    }
    // The chunk borrows the buffer and takes its length in bytes: 1000 samples become 2000 values,
    // 4000 bytes.
    chunk_ = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(stereo_.data()),
                               static_cast<Uint32>(stereo_.size() * sizeof(std::int16_t)));
    if (chunk_ == nullptr) {
        spdlog::warn("advert sound not loaded: {}", Mix_GetError());
        return;
    }
    // Channel -1 picks a free one and 0 loops plays once; a failure returns -1, which stop()
    // skips.
    channel_ = Mix_PlayChannel(-1, chunk_, 0);
}

void MixerSound::stop() {
    if (channel_ >= 0) {
        Mix_HaltChannel(channel_);
        channel_ = -1;
    }
    if (chunk_ != nullptr) {
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
}

}  // namespace app::frontend
